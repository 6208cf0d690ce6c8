#include "presentation/view_models/link_detail/link_detail_view_model.h"

#include "core/constants/app_constants.h"
#include "core/utils/attachment_name.h"
#include "core/utils/app_logger.h"
#include "core/utils/display_text.h"
#include "core/utils/media_file_resolver.h"
#include "core/utils/processing_error_classifier.h"
#include "core/utils/web_url_policy.h"
#include "domain/entities/link_entity.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/link_share_launcher.h"
#include "presentation/helpers/open_link_original_url_binding.h"
#include "presentation/helpers/prompter_link_share_ui.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/view_models/link_detail/detail_style.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/media_file_check.h"
#include "presentation/widgets/link/link_card_rules.h"
#include "core/utils/link_share_subject.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace Qt::Literals::StringLiterals;

namespace qm {

namespace {

const QString kTag = u"LinkDetail"_s;

const AppLocalizations& texts() {
    return L10n::instance().current();
}

QString trimmedOr(const std::optional<QString>& value) {
    return value.value_or(QString()).trimmed();
}

QString formatDetailDate(const QDateTime& when) {
    if (!when.isValid())
        return {};
    return QLocale(L10n::instance().localeName()).toString(when.toLocalTime(), u"dd.MM.yyyy HH:mm"_s);
}

LinkShareSubject shareSubjectOf(const LinkEntity& link) {
    LinkShareSubject subject;
    subject.id = link.id();
    subject.title = link.title();
    subject.url = link.url();
    subject.sourceType = link.sourceType();
    subject.localMediaPath = link.localMediaPath();
    subject.contentSummary = link.contentSummary();
    subject.description = link.description();
    subject.rawInfo = link.rawInformation();
    for (const ExtractedUrlEntity& entry : link.extractedUrls())
        subject.extractedUrls.append({entry.url(), entry.description()});
    return subject;
}

} // namespace

LinkDetailViewModel::LinkDetailViewModel(const ScreenServices& services, LinkDetailDependencies dependencies,
                                         QObject* parent)
    : LinkDetailViewModel(services.prompter(), services.platform(), std::move(dependencies), parent) {}

LinkDetailViewModel::LinkDetailViewModel(Prompter& prompter, PlatformActions& platform,
                                         LinkDetailDependencies dependencies, QObject* parent)
    : ViewModel(prompter, platform, parent), m_deps(std::move(dependencies)),
      m_summary(new MarkdownBlocksModel(this)), m_content(new MarkdownBlocksModel(this)) {
    m_linkId = m_deps.state->linkId();
    m_poll.setInterval(int(m_deps.pollInterval.count()));
    connect(&m_poll, &QTimer::timeout, this, [this] { (void)m_deps.state->detail().invalidate(); });
    if (m_deps.openLink)
        m_openBinding = std::make_unique<OpenLinkOriginalUrlBinding>(*m_deps.openLink);
    connect(m_deps.state.get(), &LinkState::changed, this, &LinkDetailViewModel::onStateChanged);
    connect(m_deps.state.get(), &LinkState::writeAccessChanged, this, &LinkDetailViewModel::changed);
    connect(m_deps.state.get(), &LinkState::translationChanged, this, &LinkDetailViewModel::changed);
    if (m_deps.user)
        connect(m_deps.user, &CurrentUser::changed, this, &LinkDetailViewModel::changed);
    if (m_deps.categories)
        connect(m_deps.categories, &TagCategoryState::categoriesChanged, this, &LinkDetailViewModel::changed);
    if (m_deps.display) {
        connect(m_deps.display, &DisplayPreferences::fontSizeScaleChanged, this, &LinkDetailViewModel::changed);
        connect(m_deps.display, &DisplayPreferences::fontSizeScaleChanged, this,
                &LinkDetailViewModel::applyMarkdownStyle);
    }
    if (m_deps.aiConsent)
        connect(m_deps.aiConsent, &AiConsentNotifier::statusChanged, this, &LinkDetailViewModel::changed);
    if (m_deps.appMode)
        connect(m_deps.appMode, &AppModeState::modeChanged, this, &LinkDetailViewModel::changed);
    applyMarkdownStyle();
    onStateChanged();
}

LinkDetailViewModel::~LinkDetailViewModel() {
    m_poll.stop();
}

// --- rules -------------------------------------------------------------------------------------------

bool LinkDetailViewModel::shouldPoll(const std::optional<LinkEntity>& link) {
    if (!link)
        return false;
    const QString& state = link->aiProcessingState();
    return state != u"completed" && state != u"failed" && state != u"partial" && state != u"none";
}

LinkDetailViewModel::Mode LinkDetailViewModel::detectMode(const LinkEntity& link) {
    if (AppConstants::isDocumentType(link.sourceType()))
        return Mode::Document;
    if (link.sourceType() == u"image" || (!trimmedOr(link.localMediaPath()).isEmpty() &&
                                           link.url().value_or(QString()).isEmpty()))
        return Mode::Image;
    return Mode::Link;
}

QString LinkDetailViewModel::formatFileSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB"_s;
    return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
}

QString LinkDetailViewModel::contentPlaceholderFor(const QString& processingState,
                                                   const QString& processingError) {
    if (processingState == u"processing")
        return texts().detailContentPlaceholderProcessing();
    if (processingState == u"failed") {
        QString text = texts().detailContentPlaceholderFailed();
        const QString detail = ProcessingErrorClassifier::userFacingDetail(processingError.trimmed());
        if (!processingError.trimmed().isEmpty() && !detail.trimmed().isEmpty())
            text += u"\n\n"_s + texts().detailProcessingErrorDetail(detail);
        return text;
    }
    if (processingState == u"completed" || processingState == u"partial")
        return texts().detailContentPlaceholderEmpty();
    return texts().detailContentPlaceholderPending();
}

// --- state -------------------------------------------------------------------------------------------

std::optional<LinkEntity> LinkDetailViewModel::storedLink() const {
    const LinkDetailState& detail = m_deps.state->detail();
    if (detail.status() == LinkDetailState::Status::error)
        return std::nullopt;
    return detail.link();
}

std::optional<LinkEntity> LinkDetailViewModel::shownLink() const {
    std::optional<LinkEntity> link = storedLink();
    if (!link)
        return std::nullopt;
    return m_deps.state->translation().state().apply(*link);
}

LinkDetailViewModel::PageState LinkDetailViewModel::pageState() const {
    const LinkDetailState& detail = m_deps.state->detail();
    switch (detail.status()) {
    case LinkDetailState::Status::loading:
        // A re-read keeps the last link on screen.
        return detail.link() ? PageState::Data : PageState::Loading;
    case LinkDetailState::Status::error:
        return PageState::Error;
    case LinkDetailState::Status::data:
        return detail.link() ? PageState::Data : PageState::NotFound;
    }
    return PageState::Loading;
}

QString LinkDetailViewModel::errorText() const {
    return m_deps.state->errorMessage();
}

void LinkDetailViewModel::onStateChanged() {
    const std::optional<LinkEntity> link = storedLink();
    if (link && !m_opened) {
        m_opened = true;
        firstShown(*link);
    }
    if (link)
        applyCachedTranslation(*link);
    if (m_openBinding)
        m_openBinding->setUrl(link ? link->url() : std::nullopt);
    syncTexts();
    evaluatePoll();
    Q_EMIT changed();
}

void LinkDetailViewModel::evaluatePoll() {
    const bool poll = pageState() == PageState::Data && shouldPoll(storedLink());
    if (poll == m_poll.isActive())
        return;
    if (poll)
        m_poll.start();
    else
        m_poll.stop();
    Q_EMIT pollingChanged();
}

void LinkDetailViewModel::syncTexts() {
    const std::optional<LinkEntity> link = shownLink();
    if (!link) {
        m_summary->setText({}, false);
        m_content->setText({}, false);
        return;
    }
    const bool markdown = link->contentFormat().value_or(QString()) != u"plain";
    m_summary->setText(trimmedOr(link->contentSummary()), markdown);
    m_content->setText(trimmedOr(link->description()), markdown);
}

void LinkDetailViewModel::applyCachedTranslation(const LinkEntity& link) {
    if (m_cachedTranslationApplied || !m_deps.userSettings ||
        m_deps.userSettings->listTextMode() != u"translated")
        return;
    m_cachedTranslationApplied = true;
    QPointer<LinkDetailViewModel> self(this);
    const QString locale = contentLocale();
    QTimer::singleShot(0, this, [self, link, locale] {
        if (self)
            (void)self->m_deps.state->translation().applyCached(link, locale);
    });
}

void LinkDetailViewModel::firstShown(const LinkEntity& link) {
    const QString stored = trimmedOr(link.localMediaPath());
    if (stored.isEmpty())
        return;
    (void)resolveMedia(stored, detectMode(link) == Mode::Document);
}

QCoro::Task<void> LinkDetailViewModel::resolveMedia(QString storedPath, bool document) {
    QPointer<LinkDetailViewModel> self(this);
    MediaFileResolver resolver(m_deps.documentsDir);
    const std::optional<ResolvedMedia> media = co_await resolver.resolve(storedPath);
    if (!self || !media)
        co_return;
    m_mediaPath = media->filePath();
    if (document) {
        LocalFileService files(m_deps.documentsDir);
        const qint64 size = co_await files.getDocumentSize(storedPath);
        if (!self)
            co_return;
        m_documentSize = size;
        Q_EMIT changed();
        co_return;
    }
    if (inspectMediaFile(*m_mediaPath, platform().ownFileRoots(), MediaKind::image) == MediaFileCheck::ok) {
        m_imageSource = QUrl::fromLocalFile(*m_mediaPath);
        Q_EMIT mediaChanged();
    }
}

QString LinkDetailViewModel::contentLocale() const {
    if (m_deps.contentLocale)
        return m_deps.contentLocale();
    if (m_deps.preferences)
        return readContentLocale(*m_deps.preferences);
    return qm::contentLocale(deviceLocale(), std::nullopt);
}

// --- what the page shows -------------------------------------------------------------------------------

LinkDetailViewModel::Mode LinkDetailViewModel::mode() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? detectMode(*link) : Mode::Link;
}

QString LinkDetailViewModel::title() const {
    const std::optional<LinkEntity> link = shownLink();
    if (!link)
        return {};
    const QString display = trimmedOr(link->displayTitle());
    return display.isEmpty() ? link->title() : display;
}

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
    return path.isEmpty() ? link->url().value_or(QString())
                          : attachmentDisplayName(link->originalFileName(), path, link->title());
}

QString LinkDetailViewModel::host() const {
    return QUrl(url()).host();
}

QString LinkDetailViewModel::categoryName() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !link->categoryId() || !m_deps.categories)
        return {};
    for (const CategoryEntity& category : m_deps.categories->categories()) {
        if (category.id() == *link->categoryId())
            return category.name();
    }
    return {};
}

bool LinkDetailViewModel::isFavorite() const {
    const std::optional<LinkEntity> link = storedLink();
    return link && link->isFavorite();
}

bool LinkDetailViewModel::isPrivate() const {
    const std::optional<LinkEntity> link = storedLink();
    return link && link->isPrivate();
}

QString LinkDetailViewModel::sourceType() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? link->sourceType() : QString();
}

namespace {

struct TypeBadge {
    QString icon;
    QString label;
    QRgb color;
    QString brand;
};

TypeBadge typeBadgeOf(const LinkEntity& link) {
    const QString type = link.sourceType();
    if (type == u"document_pdf")
        return {u"picture_as_pdf"_s, texts().typeLabelPdf(), 0x99DC2626};
    if (type == u"document_text")
        return {u"description"_s, texts().detailTypeText(), 0x66000000};
    if (type == u"document_markdown")
        return {u"code"_s, texts().typeLabelMarkdown(), 0x66000000};
    if (type == u"image")
        return {u"image"_s, texts().typeLabelPicture(), 0x66000000};
    const QString url = link.url().value_or(QString()).toLower();
    if (!link.localMediaPath().value_or(QString()).isEmpty() && url.isEmpty())
        return {u"image"_s, texts().typeLabelPicture(), 0x66000000};
    if (url.contains(u"youtube.com"_s) || url.contains(u"youtu.be"_s))
        return {u"smart_display"_s, texts().typeLabelYoutube(), 0x99FF0000, u"youtube"_s};
    if (url.contains(u"tiktok.com"_s) || url.contains(u"vm.tiktok"_s))
        return {u"music_note"_s, texts().typeLabelTiktok(), 0x99010101, u"tiktok"_s};
    if (type == u"video" || url.contains(u"vimeo.com"_s))
        return {u"play_arrow"_s, texts().typeLabelVideo(), 0x66000000};
    return {u"link"_s, texts().typeLabelLink(), 0x66000000};
}

} // namespace

QString LinkDetailViewModel::typeLabel() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? typeBadgeOf(*link).label : QString();
}

QString LinkDetailViewModel::typeIcon() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? typeBadgeOf(*link).icon : QString();
}

QString LinkDetailViewModel::typeBrand() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? typeBadgeOf(*link).brand : QString();
}

QColor LinkDetailViewModel::typeColor() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? QColor::fromRgba(typeBadgeOf(*link).color) : QColor();
}

QString LinkDetailViewModel::createdText() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? formatDetailDate(link->createdAt()) : QString();
}

QString LinkDetailViewModel::updatedText() const {
    const std::optional<LinkEntity> link = storedLink();
    return link ? formatDetailDate(link->updatedAt()) : QString();
}

QString LinkDetailViewModel::languageDisplayName(const QString& code, const QString& interfaceLocale) {
    const QByteArray tag = code.trimmed().replace(u'_', u'-').toLatin1();
    if (tag.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || language.isBogus() || QByteArray(language.getLanguage()).isEmpty())
        return code.trimmed();
    const icu::Locale interface(interfaceLocale.toLatin1().constData());
    const auto text = [](const icu::UnicodeString& name) {
        return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    };
    // ICU gives the code back for a language it has no name for.
    icu::UnicodeString languageName;
    language.getDisplayLanguage(interface, languageName);
    if (text(languageName).compare(QString::fromLatin1(language.getLanguage()), Qt::CaseInsensitive) == 0)
        return code.trimmed();
    icu::UnicodeString name;
    language.getDisplayName(interface, name);
    const QString shown = text(name);
    return shown.isEmpty() ? code.trimmed() : shown;
}

QString LinkDetailViewModel::translatedFrom() const {
    if (!isShowingTranslation())
        return {};
    const QString language = trimmedOr(m_deps.state->translation().state().sourceLanguage);
    return language.isEmpty() ? QString()
                              : texts().detailTranslatedFrom(languageDisplayName(language, L10n::instance().localeName()));
}

bool LinkDetailViewModel::hasSummary() const {
    return m_summary->hasText();
}

bool LinkDetailViewModel::showContentSection() const {
    const std::optional<LinkEntity> link = shownLink();
    if (!link)
        return false;
    if (!trimmedOr(link->description()).isEmpty())
        return true;
    return !link->url().value_or(QString()).isEmpty() && detectMode(*link) == Mode::Link;
}

QString LinkDetailViewModel::contentPlaceholder() const {
    const std::optional<LinkEntity> link = shownLink();
    if (!link || !trimmedOr(link->description()).isEmpty() || !showContentSection())
        return {};
    // A private link is never sent for processing: no content is coming until that changes.
    if (link->isPrivate() && link->aiProcessingState() == u"none")
        return texts().detailContentPlaceholderPrivate();
    return contentPlaceholderFor(link->aiProcessingState(), link->aiProcessingError().value_or(QString()));
}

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
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TagEntity& a, const TagEntity& b) { return a.linkCount() > b.linkCount(); });
    QVariantList items;
    for (const TagEntity& tag : sorted) {
        // The health check's marker shows as the invalid title, never as a tag of the user's.
        if (link_card::isHealthTag(tag.name()))
            continue;
        const QString label = tag.linkCount() >= 1
                                  ? tag.name() + u" ("_s + QString::number(tag.linkCount()) + u")"_s
                                  : tag.name();
        items.append(QVariantMap{{u"label"_s, label}, {u"highlighted"_s, items.isEmpty()}});
    }
    return items;
}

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

bool LinkDetailViewModel::canReProcess() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !canWrite())
        return false;
    const QString& state = link->aiProcessingState();
    return state == u"completed" || state == u"partial" || state == u"failed";
}

bool LinkDetailViewModel::hasMenu() const {
    return canReProcess() || !url().isEmpty();
}

bool LinkDetailViewModel::showOpenButton() const {
    return pageState() == PageState::Data && (mode() != Mode::Link || !url().isEmpty());
}

QString LinkDetailViewModel::openLabel() const {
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

bool LinkDetailViewModel::showTranslate() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return false;
    const bool guest = !m_deps.user || m_deps.user->isGuest();
    return showTranslationControl(contentLocale(), link->contentLanguage(), guest);
}

bool LinkDetailViewModel::isTranslating() const {
    return m_deps.state->translation().state().isLoading;
}

bool LinkDetailViewModel::isShowingTranslation() const {
    const std::optional<LinkEntity> link = storedLink();
    const DetailTranslation& translation = m_deps.state->translation().state();
    return link && translation.showTranslated && translation.bodyHash == link->bodyHash();
}

QString LinkDetailViewModel::languageChip() const {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        return {};
    return detailLanguageChipCode(contentLocale(), link->contentLanguage(), isShowingTranslation())
        .value_or(QString());
}

bool LinkDetailViewModel::canReadAloud() const {
    const std::optional<LinkEntity> link = shownLink();
    return link && m_deps.reader.makeEngine && article_reader::articleReaderScript(*link).has_value();
}

double LinkDetailViewModel::fontScale() const {
    return m_deps.display ? m_deps.display->fontSizeScale() : 1.0;
}

// --- actions -----------------------------------------------------------------------------------------

void LinkDetailViewModel::retry() {
    (void)m_deps.state->detail().invalidate();
}

void LinkDetailViewModel::goBack() {
    if (m_deps.back)
        m_deps.back();
}

void LinkDetailViewModel::edit() {
    if (m_deps.push)
        m_deps.push(u"/link/"_s + QString::fromLatin1(QUrl::toPercentEncoding(m_linkId)) + u"/edit"_s);
}

void LinkDetailViewModel::share() {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !m_deps.sharer)
        return;
    auto* ui = new PrompterLinkShareUi(prompter(), this);
    LinkShareSubject subject = shareSubjectOf(*link);
    LinkOutboundSharer* sharer = m_deps.sharer;
    runAction(kTag, [ui = QPointer<LinkShareUi>(ui), subject, sharer]() -> QCoro::Task<void> {
        co_await launchLinkShare(ui, subject, sharer);
        if (ui)
            ui->deleteLater();
    }, [](const QString&) { return texts().linkShareFailed(); });
}

void LinkDetailViewModel::toggleFavorite() {
    m_deps.state->toggleFavorite();
}

void LinkDetailViewModel::open() {
    runAction(kTag, [this] { return openFlow(); },
              [](const QString&) { return texts().snackbarCouldNotOpenLink(); });
}

QCoro::Task<void> LinkDetailViewModel::openFlow() {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        co_return;
    switch (detectMode(*link)) {
    case Mode::Link: {
        const QString address = link->url().value_or(QString());
        if (!tryParseWebUrl(address))
            co_return;
        if (!platform().openWebUrl(address))
            prompter().showSnackBar({.text = texts().snackbarCouldNotOpenLink()});
        co_return;
    }
    case Mode::Image: {
        const QString stored = trimmedOr(link->localMediaPath());
        if (stored.isEmpty())
            co_return;
        MediaFileResolver resolver(m_deps.documentsDir);
        const std::optional<ResolvedMedia> media = co_await shown(resolver.resolve(stored));
        const bool ok =
            media && inspectMediaFile(media->filePath(), platform().ownFileRoots(), MediaKind::image) ==
                         MediaFileCheck::ok;
        if (!ok || !platform().openLocalFile(media->filePath()))
            prompter().showSnackBar({.text = texts().snackbarCouldNotOpenImage()});
        co_return;
    }
    case Mode::Document: {
        const QString stored = trimmedOr(link->localMediaPath());
        if (stored.isEmpty())
            co_return;
        LocalFileService files(m_deps.documentsDir);
        const std::optional<QString> path = co_await shown(files.getDocumentPath(stored));
        const bool ok =
            path && inspectMediaFile(*path, platform().ownFileRoots(), MediaKind::document) == MediaFileCheck::ok;
        if (!ok || !platform().openLocalFile(*path))
            prompter().showSnackBar({.text = texts().detailDocumentMissingFile()});
        co_return;
    }
    }
}

void LinkDetailViewModel::deleteLink() {
    runAction(kTag, [this] { return deleteLinkFlow(); },
              [](const QString&) { return texts().snackbarCouldNotDeleteLink(); });
}

QCoro::Task<void> LinkDetailViewModel::deleteLinkFlow() {
    const bool confirmed = co_await shown(prompter().confirm({
        .title = texts().dialogDeleteLinkTitle(),
        .message = texts().dialogDeleteLinkContent(),
        .confirmLabel = texts().dialogDelete(),
        .cancelLabel = texts().teamSettingsDissolveProgressCancel(),
        .destructive = true,
    }));
    if (!confirmed)
        co_return;
    platform().lightHaptic();
    const bool deleted = co_await shown(m_deps.state->actions().deleteLink());
    if (deleted)
        goBack();
    else
        prompter().showSnackBar({.text = texts().snackbarCouldNotDeleteLink()});
}

void LinkDetailViewModel::toggleTranslation() {
    runAction(kTag, [this] { return toggleTranslationFlow(); },
              [](const QString&) { return texts().detailTranslateFailed(); });
}

QCoro::Task<void> LinkDetailViewModel::toggleTranslationFlow() {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        co_return;
    try {
        co_await shown(m_deps.state->translation().toggle(*link, contentLocale()));
    } catch (const ViewGone&) {
        throw;
    } catch (const std::exception& error) {
        AppLogger::error(u"Translation failed: "_s + QString::fromUtf8(error.what()), kTag);
        prompter().showSnackBar({.text = texts().detailTranslateFailed()});
    }
}

void LinkDetailViewModel::reProcess() {
    runAction(kTag, [this] { return reProcessFlow(); },
              [](const QString&) { return texts().detailReProcessFailed(); });
}

QCoro::Task<void> LinkDetailViewModel::reProcessFlow() {
    const bool confirmed = co_await shown(prompter().confirm({
        .title = texts().duplicateDialogReprocess(),
        .message = texts().dialogReProcessContent(),
        .confirmLabel = texts().duplicateDialogReprocess(),
        .cancelLabel = texts().teamSettingsDissolveProgressCancel(),
        .destructive = false,
    }));
    if (!confirmed)
        co_return;
    if (!m_deps.ensureAiConsent)
        co_return;
    const bool consent = co_await shown(m_deps.ensureAiConsent());
    if (!consent)
        co_return;
    const bool queued = co_await shown(m_deps.state->actions().reProcess());
    prompter().showSnackBar(
        {.text = queued ? texts().detailReProcessSuccess() : texts().detailReProcessFailed()});
}

void LinkDetailViewModel::showMoreMenu(qreal x, qreal y) {
    QList<AdaptiveMenuItem> items;
    QPointer<LinkDetailViewModel> self(this);
    if (!url().isEmpty())
        items.append({texts().detailCopyLinkAddress(), u"content_copy"_s, [self] {
                          if (self)
                              self->copyUrl();
                      }});
    if (canReProcess())
        items.append({texts().duplicateDialogReprocess(), u"refresh"_s, [self] {
                          if (self)
                              self->reProcess();
                      }});
    if (items.isEmpty())
        return;
    prompter().showContextMenu(items, QPointF(x, y));
}

void LinkDetailViewModel::copyUrl() {
    const QString address = url();
    if (!address.isEmpty())
        platform().copyText(address);
}

void LinkDetailViewModel::openExtractedUrl(int index) {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || index < 0 || index >= link->extractedUrls().size())
        return;
    const QString address = link->extractedUrls().at(index).url();
    if (tryParseWebUrl(address)) {
        (void)platform().openWebUrl(address);
        return;
    }
    platform().copyText(address);
    prompter().showSnackBar({.text = texts().devDiagCopied()});
}

void LinkDetailViewModel::openContentLink(const QString& address) {
    if (tryParseWebUrl(address))
        (void)platform().openWebUrl(address);
}

void LinkDetailViewModel::showReader() {
    if (m_reader || m_readerPreparing || !canReadAloud())
        return;
    const std::optional<LinkEntity> stored = storedLink();
    const std::optional<LinkEntity> link = shownLink();
    const bool translated = isShowingTranslation();
    const QString source = translated ? u"translation"_s : u"original"_s;
    const QString locale = contentLocale();
    const QString speechLocale =
        article_reader::articleSpeechLocale(locale, translated ? *link : *stored, source, locale);
    m_reader = std::make_unique<ArticleReaderViewModel>(*link, source, speechLocale, m_deps.reader);
    connect(m_reader.get(), &ArticleReaderViewModel::ended, this, &LinkDetailViewModel::onReaderEnded);
    connect(m_reader.get(), &ArticleReaderViewModel::preparingChanged, this, [this](bool preparing) {
        if (preparing == m_readerPreparing)
            return;
        m_readerPreparing = preparing;
        Q_EMIT readerChanged();
    });
    Q_EMIT readerChanged();
    QPointer<ArticleReaderViewModel> reader(m_reader.get());
    QTimer::singleShot(0, this, [reader] {
        if (reader)
            reader->start();
    });
}

void LinkDetailViewModel::onReaderEnded(bool finished) {
    if (m_reader)
        m_reader.release()->deleteLater();
    m_readerPreparing = false;
    Q_EMIT readerChanged();
    // Only the reader's own End read counts the link as read; closing a failed or cancelled reading does not.
    if (finished)
        m_deps.state->markRead();
}

void LinkDetailViewModel::setMarkdownTheme(const QColor& link, const QColor& codeBackground, const QColor& rule,
                                           const QString& bodyFamily, const QString& monospaceFamily) {
    m_markdownStyle.link = link;
    m_markdownStyle.codeBackground = codeBackground;
    m_markdownStyle.rule = rule;
    m_markdownStyle.bodyFamily = bodyFamily;
    if (!monospaceFamily.isEmpty())
        m_markdownStyle.monospaceFamily = monospaceFamily;
    applyMarkdownStyle();
}

void LinkDetailViewModel::applyMarkdownStyle() {
    SafeMarkdownStyle style = m_markdownStyle;
    style.bodyPixelSize = DetailStyle().bodySize;
    style.scale = fontScale();
    // The summary is set a little tighter than the content.
    style.lineHeight = 1.4;
    m_summary->setStyle(style);
    style.lineHeight = 1.5;
    m_content->setStyle(style);
}

} // namespace qm
