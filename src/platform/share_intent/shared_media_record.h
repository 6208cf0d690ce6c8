#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qm {

// One element of the media JSON array that the host hands over: a web address, a shared text or a file.
struct SharedMediaRecord {
    enum class Type { image, video, text, file, url };

    QString path; // the URL, the shared text or the file path
    Type type = Type::text;
    std::optional<QString> mimeType;
    std::optional<QString> message;
    std::optional<QString> thumbnail;
    std::optional<qint64> duration;

    // Only image and file records come from the host's own file hand-overs; only they may name a local file.
    bool mayNameLocalFile() const { return type == Type::image || type == Type::file; }
};

// "image", "video", "text", "file", "url".
QString toString(SharedMediaRecord::Type type);

// Decodes one delivery of the share channels. A null or empty text is an empty batch. A text above
// kMaxJsonBytes of UTF-8 or an array of more than kMaxRecords elements is refused whole (logged, empty
// batch); an element that is not an object is dropped (logged) and the others are kept. An element without
// a text "path" or with an unknown "type", or a text that is not a JSON array, fails the whole delivery
// (throws ValidationException).
class SharedMediaJson {
public:
    static constexpr qsizetype kMaxJsonBytes = 1024 * 1024;
    static constexpr qsizetype kMaxRecords = 1000;

    SharedMediaJson() = delete;
    static QList<SharedMediaRecord> decode(const std::optional<QString>& json);
};

} // namespace qm
