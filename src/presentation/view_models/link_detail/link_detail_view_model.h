#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "presentation/view_models/link_detail/detail_list_model.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AiConsentNotifier;
class AppModeState;
class CurrentUser;
class DisplayPreferences;
class LinkEntity;
class LinkOutboundSharer;
class LinkState;
class MarkdownBlocksModel;
class Navigator;
class OpenLinkOriginalUrlBinding;
class OpenLinkOriginalUrlNotifier;
class PreferenceStore;
class ScreenServices;
class TagCategoryState;
class UserSettingsNotifier;

// What the detail page is built from. Only `state` is required; every other collaborator may be missing
// (then its part of the page is left out: no category name, no reader, default text size...).
struct LinkDetailDependencies {
    std::shared_ptr<LinkState> state;
    CurrentUser* user = nullptr;
    PreferenceStore* preferences = nullptr;
    UserSettingsNotifier* userSettings = nullptr;
    TagCategoryState* categories = nullptr;
    DisplayPreferences* display = nullptr;
    OpenLinkOriginalUrlNotifier* openLink = nullptr;
    LinkOutboundSharer* sharer = nullptr;
    // Why a pending link waits (no AI consent, offline); without them the processing badge gives no reason.
    AiConsentNotifier* aiConsent = nullptr;
    AppModeState* appMode = nullptr;
    // Asks for the user's AI consent when it was never given; true to go on.
    std::function<QCoro::Task<bool>()> ensureAiConsent;
    // Back pops the page; edit pushes its location ("/link/<id>/edit").
    std::shared_ptr<Navigator> navigator;
    // The folder stored media paths are relative to.
    std::function<QString()> documentsDir;
    // The user's content locale ("de", "zh-hant"); from the preferences and the device when empty.
    std::function<QString()> contentLocale;
    // Everything the read-aloud bar needs; without makeEngine the page offers no reading.
    ArticleReaderServices reader;
    // How often an unfinished link is read again from the database.
    std::chrono::milliseconds pollInterval{2000};
};

// The page of one saved link, document or picture: what its hero and sections show, the re-reading of a
// link that is still being processed, and every action on it (open, edit, delete, favourite, share,
// translate, re-process, copy the address, read aloud). Its implementation is spread over one file per
// section of the page: link_detail_view_model.cpp (construction, state, re-read, media, Markdown style),
// link_detail_hero.cpp, link_detail_sections.cpp, link_detail_actions.cpp and link_detail_read_aloud.cpp.
class LinkDetailViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The detail page's view model is made by the router")
    Q_PROPERTY(QString linkId READ linkId CONSTANT)
    Q_PROPERTY(PageState pageState READ pageState NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool polling READ isPolling NOTIFY pollingChanged)
    // The link as shown (translated texts while a translation is shown).
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool titleIsInvalid READ titleIsInvalid NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY changed)
    Q_PROPERTY(QString host READ host NOTIFY changed)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY changed)
    Q_PROPERTY(bool favorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(bool isPrivate READ isPrivate NOTIFY changed)
    Q_PROPERTY(QString sourceType READ sourceType NOTIFY changed)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY changed)
    Q_PROPERTY(QString typeIcon READ typeIcon NOTIFY changed)
    // "youtube" or "tiktok" when the type badge draws that brand's mark, else empty.
    Q_PROPERTY(QString typeBrand READ typeBrand NOTIFY changed)
    Q_PROPERTY(QColor typeColor READ typeColor NOTIFY changed)
    Q_PROPERTY(QString createdText READ createdText NOTIFY changed)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY changed)
    Q_PROPERTY(QString translatedFrom READ translatedFrom NOTIFY changed)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(MarkdownBlocksModel* summaryBlocks READ summaryBlocks CONSTANT)
    Q_PROPERTY(MarkdownBlocksModel* contentBlocks READ contentBlocks CONSTANT)
    // The rows of the page's list: the summary's pieces, the sections between, the content's pieces.
    Q_PROPERTY(DetailListModel* listRows READ listRows CONSTANT)
    // The content section: shown with the description, or with the placeholder text, or not at all.
    Q_PROPERTY(bool showContentSection READ showContentSection NOTIFY changed)
    Q_PROPERTY(QString contentPlaceholder READ contentPlaceholder NOTIFY changed)
    Q_PROPERTY(QString contentAccessText READ contentAccessText NOTIFY changed)
    Q_PROPERTY(QString processingState READ processingState NOTIFY changed)
    Q_PROPERTY(QString processingError READ processingError NOTIFY changed)
    // The inputs of the processing badge's pending reason.
    Q_PROPERTY(bool aiConsentGranted READ aiConsentGranted NOTIFY changed)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY changed)
    // What the link's round icon is drawn from (the stored link).
    Q_PROPERTY(QString localMediaPath READ localMediaPath NOTIFY changed)
    Q_PROPERTY(QString categoryId READ categoryId NOTIFY changed)
    // Each {"label", "highlighted"}; the most used tag first.
    Q_PROPERTY(QVariantList tags READ tags NOTIFY changed)
    // Each {"text", "icon", "url"}.
    Q_PROPERTY(QVariantList extractedUrls READ extractedUrls NOTIFY changed)
    Q_PROPERTY(bool showFileRow READ showFileRow NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString fileIcon READ fileIcon NOTIFY changed)
    Q_PROPERTY(QString fileInfo READ fileInfo NOTIFY changed)
    // The picture preview: a decodable file inside the application's folders, downscaled.
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY mediaChanged)
    // Derived rules of the page.
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
    Q_PROPERTY(bool canReProcess READ canReProcess NOTIFY changed)
    Q_PROPERTY(bool hasMenu READ hasMenu NOTIFY changed)
    Q_PROPERTY(bool showOpenButton READ showOpenButton NOTIFY changed)
    Q_PROPERTY(QString openLabel READ openLabel NOTIFY changed)
    Q_PROPERTY(QString openIcon READ openIcon NOTIFY changed)
    Q_PROPERTY(bool showTranslate READ showTranslate NOTIFY changed)
    Q_PROPERTY(bool translating READ isTranslating NOTIFY changed)
    Q_PROPERTY(bool showingTranslation READ isShowingTranslation NOTIFY changed)
    Q_PROPERTY(QString languageChip READ languageChip NOTIFY changed)
    Q_PROPERTY(bool canReadAloud READ canReadAloud NOTIFY changed)
    Q_PROPERTY(double fontScale READ fontScale NOTIFY changed)
    // The read-aloud bar while it is shown, else null.
    Q_PROPERTY(ArticleReaderViewModel* reader READ reader NOTIFY readerChanged)
    Q_PROPERTY(bool readerPreparing READ isReaderPreparing NOTIFY readerChanged)
public:
    enum class PageState { Loading, Error, NotFound, Data };
    Q_ENUM(PageState)
    enum class Mode { Link, Image, Document };
    Q_ENUM(Mode)

    LinkDetailViewModel(const ScreenServices& services, LinkDetailDependencies dependencies,
                        QObject* parent = nullptr);
    LinkDetailViewModel(Prompter& prompter, PlatformActions& platform, LinkDetailDependencies dependencies,
                        QObject* parent = nullptr);
    ~LinkDetailViewModel() override;

    // Whether a link in this processing state is read again while the page is open.
    static bool shouldPoll(const std::optional<LinkEntity>& link);
    static Mode detectMode(const LinkEntity& link);
    // "1023 B", "1.0 KB", "1.5 MB".
    static QString formatFileSize(qint64 bytes);
    // The name of a language code ("de", "pt-BR") in the interface language ("en", "zh_HK"); the code itself
    // when it names no language known.
    static QString languageDisplayName(const QString& code, const QString& interfaceLocale);
    // The page's text for the content of a link without description.
    static QString contentPlaceholderFor(const QString& processingState, const QString& processingError);

    const QString& linkId() const { return m_linkId; }
    PageState pageState() const;
    QString errorText() const;
    bool isPolling() const { return m_poll.isActive(); }
    Mode mode() const;
    QString title() const;
    bool titleIsInvalid() const;
    QString url() const;
    QString sourceLine() const;
    QString host() const;
    QString categoryName() const;
    bool isFavorite() const;
    bool isPrivate() const;
    QString sourceType() const;
    QString typeLabel() const;
    QString typeIcon() const;
    QString typeBrand() const;
    QColor typeColor() const;
    QString createdText() const;
    QString updatedText() const;
    QString translatedFrom() const;
    bool hasSummary() const;
    MarkdownBlocksModel* summaryBlocks() const { return m_summary; }
    MarkdownBlocksModel* contentBlocks() const { return m_content; }
    DetailListModel* listRows() const { return m_listRows; }
    bool showContentSection() const;
    QString contentPlaceholder() const;
    QString contentAccessText() const;
    QString processingState() const;
    QString processingError() const;
    bool aiConsentGranted() const;
    bool offlineMode() const;
    QString localMediaPath() const;
    QString categoryId() const;
    QVariantList tags() const;
    QVariantList extractedUrls() const;
    bool showFileRow() const;
    QString fileName() const;
    QString fileIcon() const;
    QString fileInfo() const;
    QUrl imageSource() const { return m_imageSource; }
    bool canWrite() const;
    bool canReProcess() const;
    bool hasMenu() const;
    bool showOpenButton() const;
    QString openLabel() const;
    QString openIcon() const;
    bool showTranslate() const;
    bool isTranslating() const;
    bool isShowingTranslation() const;
    QString languageChip() const;
    bool canReadAloud() const;
    double fontScale() const;
    ArticleReaderViewModel* reader() const { return m_reader.get(); }
    bool isReaderPreparing() const { return m_readerPreparing; }
    // The user's content locale, as used for translation and the language chip.
    QString contentLocale() const;
    // The resolved file of the link's media path (inside the application's folders), once known.
    const std::optional<QString>& mediaPath() const { return m_mediaPath; }
    std::optional<qint64> documentSize() const { return m_documentSize; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void open();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void share();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void deleteLink();
    Q_INVOKABLE void toggleTranslation();
    Q_INVOKABLE void reProcess();
    // The more menu at the given window position: copy the address, re-process.
    Q_INVOKABLE void showMoreMenu(qreal x, qreal y);
    Q_INVOKABLE void copyUrl();
    Q_INVOKABLE void openExtractedUrl(int index);
    // A link inside the summary or content: opened only when it is a web address.
    Q_INVOKABLE void openContentLink(const QString& address);
    Q_INVOKABLE void showReader();
    // The theme's colours and faces for rendered Markdown; its size follows the text-size setting.
    Q_INVOKABLE void setMarkdownTheme(const QColor& link, const QColor& codeBackground, const QColor& rule,
                                      const QString& bodyFamily, const QString& monospaceFamily);

    // The same steps as the invokables, awaitable (tests).
    QCoro::Task<void> deleteLinkFlow();
    QCoro::Task<void> reProcessFlow();
    QCoro::Task<void> toggleTranslationFlow();
    QCoro::Task<void> openFlow();

Q_SIGNALS:
    void changed();
    void pollingChanged();
    void mediaChanged();
    void readerChanged();

private:
    void showNoOpener(const QString& path);
    // What the content section says of a link that has no content yet; empty when nothing is coming.
    QString placeholderOf(const LinkEntity& link) const;
    void onStateChanged();
    void evaluatePoll();
    void firstShown(const LinkEntity& link);
    QCoro::Task<void> resolveMedia(QString storedPath, bool document);
    void applyCachedTranslation(const LinkEntity& link);
    void syncTexts();
    void onReaderEnded(bool finished);
    std::optional<LinkEntity> storedLink() const;
    std::optional<LinkEntity> shownLink() const;

    QString m_linkId;
    LinkDetailDependencies m_deps;
    QTimer m_poll;
    void applyMarkdownStyle();

    SafeMarkdownStyle m_markdownStyle;
    MarkdownBlocksModel* m_summary;
    MarkdownBlocksModel* m_content;
    DetailListModel* m_listRows;
    std::unique_ptr<OpenLinkOriginalUrlBinding> m_openBinding;
    bool m_opened = false;
    bool m_cachedTranslationApplied = false;
    std::optional<QString> m_mediaPath;
    std::optional<qint64> m_documentSize;
    QUrl m_imageSource;
    std::unique_ptr<ArticleReaderViewModel> m_reader;
    bool m_readerPreparing = false;
};

} // namespace qm
