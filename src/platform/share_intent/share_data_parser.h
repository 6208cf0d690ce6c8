#pragma once

#include "platform/share_intent/shared_media_record.h"

#include <QString>

#include <optional>
#include <variant>

class QRegularExpression;

namespace qm {

enum class SharedContentType { url, text, image, videoLink, documentPdf, documentText, documentMarkdown };
enum class ParseSkipReason { empty, unsupported };

// "SharedContentType.url" and the like.
QString toString(SharedContentType type);
QString toString(ParseSkipReason reason);
bool isDocumentKind(SharedContentType type);

// What one shared record is and what the intake takes from it.
struct ParsedShareData {
    SharedContentType contentType = SharedContentType::text;
    std::optional<QString> url;         // url and videoLink only
    std::optional<QString> title;       // none when nothing usable was found
    std::optional<QString> description; // text only
    std::optional<QString> filePath;    // image and document kinds only
};

struct ParseSkipped {
    ParseSkipReason reason;
};

using ParseResult = std::variant<ParsedShareData, ParseSkipped>;

// Decides what one shared record is. No state; logs only the records it drops for their URL scheme.
//
// Only image and file records (the host's own file hand-overs) can become images or documents: a text or
// URL record never names a local file, whatever it ends with or whatever MIME type it carries. A URL record
// is taken only with an http or https address.
class ShareDataParser {
public:
    ShareDataParser() = delete;

    static ParseResult parse(const SharedMediaRecord& record);
    // Seven lines: a header and every field of the record, "null" for an absent one.
    static QString buildRawDump(const SharedMediaRecord& record);

    // The first http(s) URL in the text (case-insensitive scheme), or none. A closing ")" that has no
    // opening one inside the URL is left out, so a URL written in parentheses ends before them.
    static std::optional<QString> firstWebUrl(const QString& text);
    // White-space runs become one blank; more than 120 characters are cut to 119 and "…".
    static QString truncateForTitle(const QString& text);
    static bool isVideoLink(const QString& url);
    // The web-address pattern of shared and copied texts ("http", optional "s", "://", then no white space
    // and none of <>"{}|\^`[]), case-insensitive.
    static const QRegularExpression& urlPattern();
};

} // namespace qm
