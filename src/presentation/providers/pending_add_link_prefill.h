#pragma once

#include <QString>

#include <optional>

namespace qm {

// What the add-link editor opens with.
struct PendingAddLinkPrefill {
    std::optional<QString> url;
    std::optional<QString> title;
    std::optional<QString> text;
    QString sourceType = QStringLiteral("share_intent");
    std::optional<QString> attachmentPath; // stored relative path of a copied image or document
    bool hasAttachment = false;
    // The name the attached file had where it was shared; its stored copy has a generated name.
    std::optional<QString> attachmentName;

    // "url:" + the lower-cased trimmed URL, else "media:" + the attachment path, else "text:" + title "|"
    // text, else "manual:empty".
    QString identityKey() const;
};

} // namespace qm
