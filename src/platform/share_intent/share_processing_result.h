#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace qm {

// The outcomes of a shared item that the share intake publishes.
struct ShareSaved {
    QString title;
};
struct ShareDuplicate {
    QString existingId;
    QString title;
    std::optional<QString> url; // absent for files
};
struct ShareTooLarge {
    qint64 bytes = 0;
};
struct ShareOpenPrefillDialog {
    std::optional<QString> url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> localPath; // stored relative path of a copied image or document
    std::optional<QString> sourceType;
    std::optional<QString> fileName; // the name the shared file had
};
struct ShareInvalidPayload {
    QString message;
};
struct ShareError {
    QString message;
};
struct ShareEmpty {};
struct ShareUnsupportedType {};

using ShareProcessingResult = std::variant<ShareSaved, ShareDuplicate, ShareTooLarge, ShareOpenPrefillDialog,
                                           ShareInvalidPayload, ShareError, ShareEmpty, ShareUnsupportedType>;

// "ShareSaved" and the like.
QString shareResultKind(const ShareProcessingResult& result);
// The short text of a result for the log.
QString describeShareResult(const ShareProcessingResult& result);

} // namespace qm
