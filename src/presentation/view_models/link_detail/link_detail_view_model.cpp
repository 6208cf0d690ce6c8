// The detail page's view model, its core: construction, the link's state as the page reads it, the re-read
// of an unfinished link, the lookup of its stored file, and the style of the rendered Markdown. What the page
// shows and does is spread by section: link_detail_hero.cpp (the hero: type badge, dates, favourite,
// category, translation), link_detail_sections.cpp (title, source, summary and content, processing, tags,
// extracted addresses, file row, open button), link_detail_actions.cpp (every action and its dialogs) and
// link_detail_read_aloud.cpp (the read-aloud bar).
#include "presentation/view_models/link_detail/link_detail_view_model.h"

#include "core/constants/app_constants.h"
#include "core/utils/display_text.h"
#include "core/utils/media_file_resolver.h"
#include "domain/entities/link_entity.h"
#include "l10n/l10n.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/open_link_original_url_binding.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/link_detail/detail_style.h"
#include "presentation/view_models/link_detail/link_detail_page_helpers.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/media_file_check.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace qm {

using link_detail::trimmedOr;

LinkDetailViewModel::LinkDetailViewModel(const ScreenServices& services, LinkDetailDependencies dependencies,
                                         QObject* parent)
    : LinkDetailViewModel(services.prompter(), services.platform(), std::move(dependencies), parent) {}

// The header declares `m_summary` and `m_content` before `m_listRows`, so both exist when the list
// model receives them; members are initialised in declaration order, not in the order written
// here. `dependencies` is moved from first, so the body reads `m_deps` instead.
LinkDetailViewModel::LinkDetailViewModel(Prompter& prompter, PlatformActions& platform,
                                         LinkDetailDependencies dependencies, QObject* parent)
    : ViewModel(prompter, platform, parent), m_deps(std::move(dependencies)),
      m_summary(new MarkdownBlocksModel(this)), m_content(new MarkdownBlocksModel(this)),
      m_listRows(new DetailListModel(m_summary, m_content, this)) {
    m_linkId = m_deps.state->linkId();
    m_poll.setInterval(int(m_deps.pollInterval.count()));
    // A tick only marks the detail state for re-reading. Whether the timer goes on is decided in
    // evaluatePoll(), which the next LinkState::changed reaches through onStateChanged().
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
        // The block models hold their own copy of the style, so re-reading the `fontScale`
        // property is not enough: the new scale has to be handed to them.
        connect(m_deps.display, &DisplayPreferences::fontSizeScaleChanged, this,
                &LinkDetailViewModel::applyMarkdownStyle);
    }
    if (m_deps.aiConsent)
        connect(m_deps.aiConsent, &AiConsentNotifier::statusChanged, this, &LinkDetailViewModel::changed);
    if (m_deps.appMode)
        connect(m_deps.appMode, &AppModeState::modeChanged, this, &LinkDetailViewModel::changed);
    // Labels, notices and dates are worded here: a new interface language words them again.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &LinkDetailViewModel::changed);
    applyMarkdownStyle();
    // The state may already hold a link when the page is built, and then no signal would announce
    // it. Running the handler once by hand fills the texts, starts the media lookup and sets the
    // timer.
    onStateChanged();
}

// Defined here rather than in the header because the header only forward-declares
// OpenLinkOriginalUrlBinding, and the unique_ptr to it needs the complete type to delete it.
LinkDetailViewModel::~LinkDetailViewModel() {
    m_poll.stop();
}

// --- rules -------------------------------------------------------------------------------------------

bool LinkDetailViewModel::shouldPoll(const std::optional<LinkEntity>& link) {
    if (!link)
        return false;
    const QString& state = link->aiProcessingState();
    // These four states are final. Any other value, an empty or unknown one included, counts as
    // unfinished, so a new final state must be added here or its links are re-read for as long as
    // the page shows them.
    return state != u"completed" && state != u"failed" && state != u"partial" && state != u"none";
}

// The order matters: a document type wins even when the link has a stored file and no address. For
// the remaining types, a stored file without an address gives Image, and the same file with an
// address gives Link.
LinkDetailViewModel::Mode LinkDetailViewModel::detectMode(const LinkEntity& link) {
    if (AppConstants::isDocumentType(link.sourceType()))
        return Mode::Document;
    if (link.sourceType() == u"image" || (!trimmedOr(link.localMediaPath()).isEmpty() &&
                                           link.url().value_or(QString()).isEmpty()))
        return Mode::Image;
    return Mode::Link;
}

// --- state -------------------------------------------------------------------------------------------

std::optional<LinkEntity> LinkDetailViewModel::storedLink() const {
    const LinkDetailState& detail = m_deps.state->detail();
    // After a failed read, a link the state may still hold is ignored, so the texts are emptied
    // and the polling stops while the error shows.
    if (detail.status() == LinkDetailState::Status::error)
        return std::nullopt;
    return detail.link();
}

std::optional<LinkEntity> LinkDetailViewModel::shownLink() const {
    std::optional<LinkEntity> link = storedLink();
    if (!link)
        return std::nullopt;
    // The translation is laid over a copy. Polling, media lookup and the cached translation work
    // from storedLink() instead.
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
    // Reached only by a status outside the three cases; leaving out `default` lets the compiler
    // warn when a new status is added.
    return PageState::Loading;
}

QString LinkDetailViewModel::errorText() const {
    return m_deps.state->errorMessage();
}

void LinkDetailViewModel::onStateChanged() {
    const std::optional<LinkEntity> link = storedLink();
    if (link && !m_opened) {
        // Set once and not reset, so the media lookup is not repeated by every re-read of an
        // unfinished link.
        m_opened = true;
        firstShown(*link);
    }
    if (link)
        applyCachedTranslation(*link);
    if (m_openBinding)
        m_openBinding->setUrl(link ? link->url() : std::nullopt);
    // Texts and timer are brought up to date before `changed` goes out, so a handler that reads
    // the page then finds them matching the new link.
    syncTexts();
    evaluatePoll();
    Q_EMIT changed();
}

void LinkDetailViewModel::evaluatePoll() {
    const bool poll = pageState() == PageState::Data && shouldPoll(storedLink());
    // Starting a running timer begins its interval again, so nothing is done unless the answer
    // differs. A link going from "processing" to "completed" stops the timer and emits
    // `pollingChanged` once.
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
    // A missing format counts as Markdown; only exactly "plain" turns it off.
    const bool markdown = link->contentFormat().value_or(QString()) != u"plain";
    // setText() returns early for an unchanged text, so a poll that brings nothing new keeps the
    // rendered pieces and the reader's selection.
    m_summary->setText(trimmedOr(link->contentSummary()), markdown);
    m_content->setText(trimmedOr(link->description()), markdown);
}

void LinkDetailViewModel::applyCachedTranslation(const LinkEntity& link) {
    if (m_cachedTranslationApplied || !m_deps.userSettings ||
        m_deps.userSettings->listTextMode() != u"translated")
        return;
    // Marked only once the mode is "translated", so until then each state change checks again.
    // Afterwards a later re-read does not bring the translation back over the user's own choice.
    m_cachedTranslationApplied = true;
    QPointer<LinkDetailViewModel> self(this);
    const QString locale = contentLocale();
    // Put off to the next turn of the event loop, because this runs inside the handler of the
    // state's own change signal. Link and locale are captured by value, as the caller's reference
    // is gone by then.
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

// The path is taken by value because the coroutine can outlive the caller's string. A path that
// does not resolve leaves path, size and picture unset.
QCoro::Task<void> LinkDetailViewModel::resolveMedia(QString storedPath, bool document) {
    QPointer<LinkDetailViewModel> self(this);
    MediaFileResolver resolver(m_deps.documentsDir);
    const std::optional<ResolvedMedia> media = co_await resolver.resolve(storedPath);
    // The page may be closed during any `co_await`, so `self` is tested after each one before a
    // member is touched.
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
    // Reached for every mode but Document, so a web link with a stored picture gets a preview too.
    // When the check fails, `m_mediaPath` stays set but the image source remains empty.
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
    // The `qm::` is needed: inside the class the plain name finds this member, which takes no
    // arguments.
    return qm::contentLocale(deviceLocale(), std::nullopt);
}

double LinkDetailViewModel::fontScale() const {
    return m_deps.display ? m_deps.display->fontSizeScale() : 1.0;
}

void LinkDetailViewModel::setMarkdownTheme(const QColor& link, const QColor& codeBackground, const QColor& rule,
                                           const QString& bodyFamily, const QString& monospaceFamily) {
    m_markdownStyle.link = link;
    m_markdownStyle.codeBackground = codeBackground;
    m_markdownStyle.rule = rule;
    m_markdownStyle.bodyFamily = bodyFamily;
    // An empty monospace family keeps the one already set, while an empty body family is taken as
    // given.
    if (!monospaceFamily.isEmpty())
        m_markdownStyle.monospaceFamily = monospaceFamily;
    applyMarkdownStyle();
}

void LinkDetailViewModel::applyMarkdownStyle() {
    // Works on a copy, so `m_markdownStyle` keeps only what the theme gave, and size and scale are
    // worked out anew on each call.
    SafeMarkdownStyle style = m_markdownStyle;
    style.bodyPixelSize = DetailStyle().bodySize;
    style.scale = fontScale();
    // The summary is set a little tighter than the content.
    style.lineHeight = 1.4;
    m_summary->setStyle(style);
    style.lineHeight = 1.5;
    // The summary's model has stored its own copy, so changing `style` in between does not affect
    // it. setStyle() restarts the rendering even for an equal style, so call this only when
    // something changed.
    m_content->setStyle(style);
}

} // namespace qm
