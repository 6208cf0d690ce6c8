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

// Decodes one delivery of the share channels. A null or empty text is an empty batch. An element that is
// not an object is dropped (logged) and the others are kept. An element without a text "path" or with an
// unknown "type", or a text that is not a JSON array, fails the whole delivery (throws ValidationException).
// A delivery may hold more than one batch: the host keeps everything that arrives before the library listens.
class SharedMediaJson {
public:
    // The most one batch holds: records, and UTF-8 bytes of their texts.
    static constexpr qsizetype kMaxJsonBytes = 1024 * 1024;
    static constexpr qsizetype kMaxRecords = 1000;

    SharedMediaJson() = delete;
    static QList<SharedMediaRecord> decode(const std::optional<QString>& json);
    // `records` in order, cut into batches within both limits (a record larger than a batch alone is a batch
    // of its own).
    static QList<QList<SharedMediaRecord>> inBatches(QList<SharedMediaRecord> records);
};

} // namespace qm
