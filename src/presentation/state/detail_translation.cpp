/*
 * Shows or hides a link's translated texts. toggle moves the state from hidden to loading to
 * shown, trying the stored translation before requesting one, while applyCached uses only the
 * stored one. Both end in set, which emits changed only for a different state. apply then lays the
 * texts over a copy of the link, provided the body hash still matches.
 */
#include "presentation/state/detail_translation.h"

#include "core/errors/quillmere_api_exception.h"
#include "domain/entities/link_entity.h"

#include <QPointer>

namespace qm {

namespace {

// An absent key gives none, which makes apply keep the link's own text for that field.
std::optional<QString> field(const LinkLocaleTexts& record, const char* key) {
    return record.value(QLatin1String(key), std::nullopt);
}

} // namespace

DetailTranslation DetailTranslation::fromMap(const LinkLocaleTexts& record, std::optional<QString> bodyHash) {
    return {.showTranslated = true,
            .isLoading = false,
            .bodyHash = std::move(bodyHash),
            .title = field(record, "title"),
            .contentSummary = field(record, "content_summary"),
            .description = field(record, "description"),
            .sourceLanguage = field(record, "source_language")};
}

LinkEntity DetailTranslation::apply(const LinkEntity& link) const {
    // The hashes are compared as optionals, so a translation made without a hash still fits a link
    // that has none.
    if (!showTranslated || bodyHash != link.bodyHash())
        return link;
    LinkEntity::Fields fields = link.fields();
    if (title)
        fields.title = *title;
    if (contentSummary)
        fields.contentSummary = contentSummary;
    if (description)
        fields.description = description;
    return LinkEntity(std::move(fields));
}

DetailTranslationNotifier::DetailTranslationNotifier(
    QString linkId, LinkRepository& links, std::function<QCoro::Task<void>(QString)> setContentLanguage,
    QObject* parent)
    : QObject(parent), m_linkId(std::move(linkId)), m_links(links),
      m_setContentLanguage(std::move(setContentLanguage)) {}

QCoro::Task<void> DetailTranslationNotifier::toggle(LinkEntity link, QString language) {
    if (m_state.isLoading)
        co_return;
    if (m_state.showTranslated) {
        set({});
        co_return;
    }
    // The object may be destroyed during an await while the coroutine runs on. The guard detects
    // that, and the local copies keep the repository and the callback reachable without touching
    // members.
    QPointer<DetailTranslationNotifier> self(this);
    LinkRepository& links = m_links;
    const auto setContentLanguage = m_setContentLanguage;
    set(DetailTranslation::loading());
    const std::optional<QString> bodyHash = link.bodyHash();
    // co_await is not allowed inside a catch handler, so the exception is carried out and sorted
    // below, where the language correction can be awaited.
    std::exception_ptr failure;
    try {
        const std::optional<LinkLocaleTexts> stored =
            co_await links.freshTranslation(link.id(), language, bodyHash);
        if (stored) {
            if (self)
                set(DetailTranslation::fromMap(*stored, bodyHash));
            co_return;
        }
        const LinkLocaleTexts fetched = co_await links.requestTranslation(link.id(), language);
        if (self)
            set(DetailTranslation::fromMap(fetched, bodyHash));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        set({});
    // Rethrown to sort it by type: only the same_language code continues below. Other codes and
    // other exception types leave the coroutine for the caller, after the loading state has been
    // cleared.
    try {
        std::rethrow_exception(failure);
    } catch (const QuillmereApiException& error) {
        if (error.code() != QStringLiteral("same_language"))
            throw;
    }
    // The correction belongs to the page's link state; a released one takes no more calls.
    if (self && setContentLanguage)
        co_await setContentLanguage(language);
}

QCoro::Task<void> DetailTranslationNotifier::applyCached(LinkEntity link, QString language) {
    if (m_state.showTranslated || m_state.isLoading)
        co_return;
    QPointer<DetailTranslationNotifier> self(this);
    LinkRepository& links = m_links;
    std::optional<LinkLocaleTexts> stored;
    try {
        stored = co_await links.freshTranslation(link.id(), language, link.bodyHash());
    } catch (...) {
        co_return; // nothing shown; never a failure for the caller
    }
    // Checked again because toggle may have started loading or shown a translation during the
    // await, and the stored record must not overwrite that.
    if (!self || !stored || m_state.showTranslated || m_state.isLoading)
        co_return;
    set(DetailTranslation::fromMap(*stored, link.bodyHash()));
}

void DetailTranslationNotifier::reset() {
    set({});
}

void DetailTranslationNotifier::set(DetailTranslation state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

} // namespace qm
