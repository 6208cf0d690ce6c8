#pragma once

#include "domain/entities/link_entity.h"
#include "platform/file_storage/local_file_service.h"
#include "platform/share_intent/share_intent_listener.h"
#include "platform/share_intent/share_processing_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class CreateLinkFromShare;
class LinkRepository;
struct ParsedShareData;

// What the home screen's clipboard offer asks to store.
struct SharePrefillSaveRequest {
    QString url;
    QString workspaceId;
    bool isPrivate = false;
    QString sourceType;
};

// Turns each usable shared record into an outcome: refuses files above their limit, hashes the content, and
// either asks for the prefilled add-link editor (after a duplicate test) or stores the item at once. Images
// and documents are copied into the application's folders first; a copy that ends in no stored link (a
// duplicate, a failure) is removed again. Every outcome is published through result().
class ShareIntentService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDocumentMaxBytes = 26'214'400;
    static constexpr qint64 kOtherMaxBytes = 10'485'760;

    struct Callbacks {
        std::function<QString()> currentUserId;
        std::function<QString()> resolveWorkspaceId;
        std::function<bool()> prefersPrefillDialog;
        std::function<bool(const QString& sourceType)> initialIsPrivateFor;
        // Completes once initialIsPrivateFor can answer from the user's own choice (bounded).
        std::function<QCoro::Task<void>()> waitForPrivacyDefaults;
        ShareIntentListener::ReadyWait waitUntilReady;
        std::function<QCoro::Task<bool>(QString linkId)> pushToRemote;
        std::function<QCoro::Task<bool>(QString linkId)> onEntryCreated;
        // The page title for saveFromPrefill; fetchWebPageTitle when empty.
        std::function<QCoro::Task<std::optional<QString>>(QString url)> fetchPageTitle;
    };

    ShareIntentService(LinkRepository& links, LocalFileService files,
                       std::unique_ptr<ShareIntentSource> source, Callbacks callbacks, Clock& clock,
                       ShareIntentListener::Timings timings = {}, QObject* parent = nullptr);
    ~ShareIntentService() override;

    void initialize();
    void dispose();

    // Stores a URL from the clipboard offer; the outcome goes to result(). Store failures reach the caller.
    QCoro::Task<void> saveFromPrefill(SharePrefillSaveRequest request);
    // The per-record processing; failures reach the caller (the listener reports them).
    QCoro::Task<void> processSharedFile(SharedMediaRecord record);

    // The label of an image file for its fallback title ("Screenshot", "WhatsApp", "Holiday", ...).
    static QString sourceLabelFromFilename(const std::optional<QString>& path);

Q_SIGNALS:
    void result(const qm::ShareProcessingResult& result);

private:
    QCoro::Task<void> processParsedData(ParsedShareData data);
    QCoro::Task<std::optional<qint64>> oversizedBytes(QString path, bool document);
    QCoro::Task<std::optional<QString>> contentHash(const ParsedShareData& data);
    QCoro::Task<std::optional<LinkEntity>> findExistingByHash(std::optional<QString> hash);
    QCoro::Task<void> emitPrefill(ParsedShareData data);
    QCoro::Task<void> storeDirectly(ParsedShareData data, std::optional<QString> hash);
    QCoro::Task<std::optional<QString>> saveLocally(QString path, bool document);
    QCoro::Task<void> removeCopy(std::optional<QString> storedPath);
    QString fallbackTitle(const ParsedShareData& data) const;
    void emitResult(ShareProcessingResult result);

    LinkRepository& m_links;
    LocalFileService m_files;
    Callbacks m_callbacks;
    Clock& m_clock;
    std::shared_ptr<CreateLinkFromShare> m_createLink;
    std::unique_ptr<ShareIntentListener> m_listener;
    bool m_disposed = false;
};

} // namespace qm
