// The detail page's sections under the hero: the title and its source line, the summary and the content
// (or the placeholder that says why there is none), the processing badge's inputs, the tags, the addresses
// found in the link, the file row of a document, and the open button with the write rules behind the
// page's buttons.
#include "presentation/view_models/link_detail/link_detail_view_model.h"

#include "core/constants/app_constants.h"
#include "core/utils/attachment_name.h"
#include "core/utils/processing_error_classifier.h"
#include "domain/entities/link_entity.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/link_detail_page_helpers.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/widgets/link/link_card_rules.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qm {

using link_detail::texts;
using link_detail::trimmedOr;

// Units step by 1024, with one decimal from KB on: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1048576 gives "1.0 MB". The decimal sign is a point in every language.
QString LinkDetailViewModel::formatFileSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB"_s;
    return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
}

// Any state not named here gets the pending text, which promises content. placeholderOf()
// therefore sorts out the states for which nothing is coming before it calls this.
QString LinkDetailViewModel::contentPlaceholderFor(const QString& processingState,
                                                   const QString& processingError) {
    if (processingState == u"processing")
        return texts().detailContentPlaceholderProcessing();
    if (processingState == u"failed") {
        QString text = texts().detailContentPlaceholderFailed();
        // The detail is added only when an error was stored and the classifier has something to
        // say about it. Otherwise the general sentence stands alone.
        const QString detail = ProcessingErrorClassifier::userFacingDetail(processingError.trimmed());
        if (!processingError.trimmed().isEmpty() && !detail.trimmed().isEmpty())
            text += u"\n\n"_s + texts().detailProcessingErrorDetail(detail);
        return text;
    }
    if (processingState == u"completed" || processingState == u"partial")
        return texts().detailContentPlaceholderEmpty();
    return texts().detailContentPlaceholderPending();
}

// Reads the shown link, so the title changes with the translation. A blank display title falls
// back to the link's own title.
QString LinkDetailViewModel::title() const {
    const std::optional<LinkEntity> link = shownLink();
    if (!link)
        return {};
    const QString display = trimmedOr(link->displayTitle());
    return display.isEmpty() ? link->title() : display;
}

// The mark is a tag on the stored link, compared without outer blanks or case, so " Invalid-Link "
// counts too. tags() leaves health tags out of the row.
bool LinkDetailViewModel::titleIsInvalid() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return false;
    return std::any_of(link->tags().begin(), link->tags().end(), [](const TagEntity& tag) {
        return tag.name().trimmed().compare(u"invalid-link"_s, Qt::CaseInsensitive) == 0;
    });
}

QString LinkDetailViewModel::url() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? link->url().value_or(QString()) : QString();
}

QString LinkDetailViewModel::sourceLine() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    if (detectMode(*link) == Mode::Link)
        return link->url().value_or(QString());
    // A file is named as the user knows it, never by the folder and name it is stored under.
    const QString path = link->localMediaPath().value_or(QString());
    // Without a stored path there is no file to name, so the address stands in.
    return path.isEmpty() ? link->url().value_or(QString())
                          : attachmentDisplayName(link->originalFileName(), path, link->title());
}

QString LinkDetailViewModel::host() const {
    return QUrl(url()).host();
}

bool LinkDetailViewModel::isPrivate() const {
    const std::optional<LinkEntity> link = storedLink();
    return link && link->isPrivate();
}

QString LinkDetailViewModel::sourceType() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? link->sourceType() : QString();
}

bool LinkDetailViewModel::hasSummary() const {
    return m_summary->hasText();
}

// Text always shows the section. Without text it appears only for a web link with an address, and
// only if there is a placeholder to put in it, so a document or picture without a description has
// no empty section.
bool LinkDetailViewModel::showContentSection() const {
    const std::optional<LinkEntity> link = shownLink();
    if (!link)
        return false;
    if (link_detail::hasText(link->description()))
        return true;
    return !link->url().value_or(QString()).isEmpty() && detectMode(*link) == Mode::Link &&
           !placeholderOf(*link).isEmpty();
}

// Empty as soon as there is text, so the two never show together. Asking showContentSection()
// keeps its conditions in one place.
QString LinkDetailViewModel::contentPlaceholder() const {
    const std::optional<LinkEntity> link = shownLink();
    if (!link || link_detail::hasText(link->description()) || !showContentSection())
        return {};
    return placeholderOf(*link);
}

// Works through the cases in order: private and never processed, then states where nothing is
// running or finished, then the wording by state. An empty result also hides the section for a
// link without text.
QString LinkDetailViewModel::placeholderOf(const LinkEntity& link) const {
    const QString state = link.aiProcessingState();
    // A private link is never sent for processing: no content is coming until that changes.
    if (link.isPrivate() && state == u"none")
        return texts().detailContentPlaceholderPrivate();
    // Content comes only from processing: it is promised only where processing is going to run, for the
    // guest as for an account. A link saved with processing declined ("none") is kept out of it, and a
    // waiting link is taken up only while the AI consent stands.
    if (state != u"processing" && state != u"failed" && state != u"completed" && state != u"partial") {
        // "pending" with consent goes on to the pending text; without consent, or with "none" on a
        // link that is not private, the answer is empty. The four states tested above skip this
        // check, so a finished or failed link keeps its text even if consent is withdrawn.
        const bool queued = state == u"pending" || state == u"pending_reprocess";
        if (!queued || !aiConsentGranted())
            return {};
    }
    return contentPlaceholderFor(state, link.aiProcessingError().value_or(QString()));
}

// The entity decides whether a notice is due, and the value only picks the words. A value not
// listed here gives no notice.
QString LinkDetailViewModel::contentAccessText() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !link->showsContentAccessNotice())
        return {};
    const QString access = link->contentAccess().value_or(QString());
    if (access == u"blocked")
        return texts().detailContentAccessBlocked();
    if (access == u"unavailable")
        return texts().detailContentAccessUnavailable();
    if (access == u"paywall")
        return texts().detailContentAccessPaywall();
    return {};
}

// A link waiting to be processed again is reported as "processing". The folding happens only here:
// placeholderOf() and canReProcess() read the stored state.
QString LinkDetailViewModel::processingState() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    return link->aiProcessingState() == u"pending_reprocess" ? u"processing"_s : link->aiProcessingState();
}

QString LinkDetailViewModel::processingError() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? link->aiProcessingError().value_or(QString()) : QString();
}

// A missing consent state counts as granted, and placeholderOf() relies on this answer too.
// reProcessFlow() goes the other way: with nothing to ask for consent, it stops.
bool LinkDetailViewModel::aiConsentGranted() const {
    // Without the consent state the badge gives no reason rather than a wrong one.
    return !m_deps.aiConsent || m_deps.aiConsent->isGranted();
}

bool LinkDetailViewModel::offlineMode() const {
    return m_deps.appMode && m_deps.appMode->modeName() == u"offline";
}

QString LinkDetailViewModel::localMediaPath() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? link->localMediaPath().value_or(QString()) : QString();
}

QString LinkDetailViewModel::categoryId() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? link->categoryId().value_or(QString()) : QString();
}

QVariantList LinkDetailViewModel::tags() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    QList<TagEntity> sorted = link->tags();
    // Most used first. The sort is stable, so tags with equal counts keep the link's order: counts
    // 2, 5, 5 come out as the first 5, the second 5, then 2.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TagEntity& a, const TagEntity& b) { return a.linkCount() > b.linkCount(); });
    QVariantList items;
    for (const TagEntity& tag : sorted) {
        // The health check's marker shows as the invalid title, never as a tag of the user's.
        if (link_card::isHealthTag(tag.name()))
            continue;
        // A count of 3 gives "name (3)"; a count of 0 leaves the bare name.
        const QString label = tag.linkCount() >= 1
                                  ? tag.name() + u" ("_s + QString::number(tag.linkCount()) + u")"_s
                                  : tag.name();
        // isEmpty() is read before the row is appended, so exactly the first row is highlighted.
        // Health tags are skipped earlier, so the highlight falls on the first tag that is really
        // shown.
        items.append(QVariantMap{{u"label"_s, label}, {u"highlighted"_s, items.isEmpty()}});
    }
    return items;
}

// Gives one row per entry in the link's own order. openExtractedUrl() indexes the link's list
// directly, so skipping or sorting rows here would make a row number point to another address.
QVariantList LinkDetailViewModel::extractedUrls() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    QVariantList items;
    for (const ExtractedUrlEntity& entry : link->extractedUrls()) {
        const QString type = entry.type().toLower();
        const QString icon = type == u"qr" ? u"qr_code_2"_s : type == u"contact" ? u"contact_page"_s : u"link"_s;
        QString text = trimmedOr(entry.description());
        if (text.isEmpty()) {
            const QUrl parsed(entry.url(), QUrl::StrictMode);
            QString host = parsed.isValid() ? parsed.host() : QString();
            if (host.startsWith(u"www."_s))
                host = host.mid(4);
            text = host.isEmpty() ? entry.url() : host;
        }
        items.append(QVariantMap{{u"text"_s, text}, {u"icon"_s, icon}, {u"url"_s, entry.url()}});
    }
    return items;
}

// Needs both the document mode and a path that is not blank.
bool LinkDetailViewModel::showFileRow() const {
    const std::optional<LinkEntity> link = storedLink();
    return link && detectMode(*link) == Mode::Document && !trimmedOr(link->localMediaPath()).isEmpty();
}

QString LinkDetailViewModel::fileName() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    return attachmentDisplayName(link->originalFileName(), link->localMediaPath().value_or(QString()),
                                 link->title());
}

// The document types are also mapped in fileInfo() and in typeBadgeOf(), so a new type needs an
// entry in all three or it falls to the general icon and name.
QString LinkDetailViewModel::fileIcon() const {
    const QString type = sourceType();
    if (type == u"document_pdf")
        return u"picture_as_pdf"_s;
    if (type == u"document_text")
        return u"text_snippet"_s;
    if (type == u"document_markdown")
        return u"code"_s;
    return u"insert_drive_file"_s;
}

// Stays empty until a size above zero is known. A PDF of 2621440 bytes reads as its type name
// followed by " · 2.5 MB".
QString LinkDetailViewModel::fileInfo() const {
    if (!m_documentSize || *m_documentSize <= 0)
        return {};
    const QString type = sourceType();
    const QString kind = type == u"document_pdf"        ? texts().typeLabelPdf()
                         : type == u"document_text"     ? texts().detailTypeText()
                         : type == u"document_markdown" ? texts().typeLabelMarkdown()
                                                        : texts().detailFileKindFile();
    return kind + u" · "_s + formatFileSize(*m_documentSize);
}

bool LinkDetailViewModel::canWrite() const {
    return m_deps.state->canWrite();
}

// Needs the right to write and a processing run that has ended, well or not. A waiting or running
// link is refused, so it is not queued a second time, and so is one in the state "none".
bool LinkDetailViewModel::canReProcess() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !canWrite())
        return false;
    const QString& state = link->aiProcessingState();
    return state == u"completed" || state == u"partial" || state == u"failed";
}

// Shown only once the page has its data. A web link also needs an address, while a picture or
// document shows the button by its mode alone; whether the file can be opened is checked in
// openFlow().
bool LinkDetailViewModel::showOpenButton() const {
    return pageState() == PageState::Data && (mode() != Mode::Link || !url().isEmpty());
}

QString LinkDetailViewModel::openLabel() const {
    // The switch has no default, so a compiler that checks enum switches can point out a new Mode.
    // The link case leaves the switch and takes the return below, as in openIcon().
    switch (mode()) {
    case Mode::Document:
        return texts().detailOpenDocument();
    case Mode::Image:
        return texts().detailOpenImage();
    case Mode::Link:
        break;
    }
    return texts().detailOpenLink();
}

QString LinkDetailViewModel::openIcon() const {
    switch (mode()) {
    case Mode::Document:
        return u"description"_s;
    case Mode::Image:
        return u"image"_s;
    case Mode::Link:
        break;
    }
    return u"open_in_new"_s;
}

} // namespace qm
