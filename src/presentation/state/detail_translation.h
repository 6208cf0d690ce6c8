#pragma once

#include "domain/repositories/link_repository.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class LinkEntity;

// A link's title, summary and description in the user's language, valid for one body hash.
struct DetailTranslation {
    bool showTranslated = false;
    bool isLoading = false;
    std::optional<QString> bodyHash;
    std::optional<QString> title;
    std::optional<QString> contentSummary;
    std::optional<QString> description;
    std::optional<QString> sourceLanguage;

    static DetailTranslation loading() { return {.isLoading = true}; }
    // Shown from a stored or fetched record of the link repository.
    static DetailTranslation fromMap(const LinkLocaleTexts& record, std::optional<QString> bodyHash);

    // The link as shown: the translated texts (each falling back to the link's own) while shown and made
    // for the link's current body hash; otherwise the link unchanged.
    LinkEntity apply(const LinkEntity& link) const;

    friend bool operator==(const DetailTranslation&, const DetailTranslation&) = default;
};

// Whether the detail view of one link shows its translation. A stored translation for the link's body
// hash is used before the server is asked; the server's "same_language" answer corrects the link's
// content language instead of failing.
class DetailTranslationNotifier : public QObject {
    Q_OBJECT
public:
    // `setContentLanguage`: the detail actions' setContentLanguage of the same link.
    DetailTranslationNotifier(QString linkId, LinkRepository& links,
                              std::function<QCoro::Task<void>(QString language)> setContentLanguage,
                              QObject* parent = nullptr);

    const DetailTranslation& state() const { return m_state; }

    // Hides a shown translation, or shows one (stored, else fetched). Server failures hide it and reach
    // the caller. Does nothing while loading.
    QCoro::Task<void> toggle(LinkEntity link, QString language);
    // Shows a stored translation when nothing is shown or loading; never asks the server, never fails.
    QCoro::Task<void> applyCached(LinkEntity link, QString language);
    void reset();

Q_SIGNALS:
    void changed();

private:
    void set(DetailTranslation state);

    QString m_linkId;
    LinkRepository& m_links;
    std::function<QCoro::Task<void>(QString)> m_setContentLanguage;
    DetailTranslation m_state;
};

} // namespace qm
