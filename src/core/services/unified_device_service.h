#pragma once

#include "core/network/device_id_source.h"
#include "core/services/device_resolve_response.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class PreferenceStore;
class SecureStorageService;

// The installation's device id as this process knows it. One instance is shared by every device service
// of the process (the container's, start-up's, an API client's own), so an id adopted through one of them
// is the id of every later request.
struct CurrentDeviceId {
    std::optional<QString> value;
    bool isSet() const { return value && !value->isEmpty(); }

    static std::shared_ptr<CurrentDeviceId> processWide();
};

// Creates the installation's device id, keeps it in secure storage under "device_id", moves the copy
// that earlier versions kept in the preference store, and adopts the id the server assigns. Serves the
// "X-Quillmere-Device-Id" header of the API clients.
//
// Start-up ensures the id before the first request; later callers find it in memory. Without a database
// the link stamping and the re-keying of the sync bookkeeping do nothing.
class UnifiedDeviceService final : public DeviceIdSource {
public:
    static constexpr const char* kLegacyPreferenceKey = "quillmere_installation_device_id_v1";
    static constexpr const char* kDeviceName = "Quillmere Device";
    static constexpr const char* kPlatform = "macos";

    struct ResolveArgs {
        QString platform;
        QString existingDeviceId;
        QString deviceName;
    };
    using ResolveFunction = std::function<QCoro::Task<DeviceResolveResponse>(ResolveArgs)>;
    // Opens the preference store that may hold the legacy id; may throw (treated as no legacy id).
    using PreferencesOpener = std::function<std::shared_ptr<PreferenceStore>()>;

    struct Options {
        // Null: the standard preference store.
        PreferencesOpener openPreferences;
        // Null: the process-wide one.
        std::shared_ptr<CurrentDeviceId> current;
    };

    // `apiBaseUrl` is kept for the callers that build a resolve function from it; `database` may be null.
    UnifiedDeviceService(QString apiBaseUrl, std::shared_ptr<SecureStorageService> storage,
                         AppDatabase* database = nullptr, Options options = {});
    ~UnifiedDeviceService() override;

    const QString& apiBaseUrl() const { return m_apiBaseUrl; }

    // Makes sure the current id is set: from memory, secure storage, the legacy preference, or a new
    // UUID v4. Throws SecureStorageException when secure storage fails (the id then stays unset).
    // `allowProvision` is required from callers but does not change what happens.
    QCoro::Task<void> ensureInstallationReady(bool allowProvision);
    // ensureInstallationReady, then the current id; a state error (ProgrammingError) when still unset.
    QCoro::Task<QString> deviceIdForHeaders(bool allowProvision) override;
    // "device_id" as stored, read directly.
    QCoro::Task<std::optional<QString>> getStoredDeviceId();
    // Asks the server for this installation's id (platform "macos", the current id, "Quillmere Device")
    // and adopts the answer; returns it. Every failure reaches the caller; the current id then stays.
    QCoro::Task<QString> resolveWithAccount(ResolveFunction resolve);
    // Makes a server-issued id the installation's id: stored, current, the sync bookkeeping re-keyed from
    // the previous id; local links without a device are stamped with it even when the id did not change.
    // An id not of isValidDeviceId's form throws ValidationException and changes nothing.
    QCoro::Task<void> adoptServerDeviceId(QString newId);

    // The form of a device id: 1 to 128 ASCII letters, digits, "-" and "_" (a UUID is one). Anything else
    // (a line break above all, which would end the header it is sent in) is refused.
    static bool isValidDeviceId(const QString& id);

    // The id in memory, if set.
    std::optional<QString> currentDeviceId() const;

private:
    QCoro::Task<void> stampLocalLinksWithDeviceId(QString deviceId);
    QCoro::Task<void> remapSyncMetaDeviceId(QString oldId, QString newId);

    QString m_apiBaseUrl;
    std::shared_ptr<SecureStorageService> m_storage;
    AppDatabase* m_database;
    Options m_options;
};

} // namespace qm
