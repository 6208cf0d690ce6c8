/*
 * Builds the gates that tell whether automatic sync and automatic processing may run, and wires
 * what follows when either is turned back on. The gates read through two callbacks, one for the
 * account's loaded settings and one for the copy kept on the device, and a change of the account's
 * settings makes them check again. A gate that turns on leads back into the container, to the sync
 * trigger or to the processing queue, under conditions tested at that moment.
 */
#include "app/app_container.h"

#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/processing/processing_queue_service.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/user_settings_entity.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_trigger_notifier.h"

namespace qm {

SettingsAutoGates& AppContainer::settingsAutoGates() {
    return provide(m_settingsAutoGates, "SettingsAutoGates", [&] {
        SettingsAutoGates::Sources sources;
        // The settings record follows the account only with the hosted backend; otherwise the device copy
        // of the current user (the guest without an account) decides.
        UserSettingsNotifier* settings = hostedClient() ? &userSettings() : nullptr;
        if (settings) {
            sources.loaded = [settings]() -> std::optional<UserSettingsEntity> {
                // Any status but data gives no value, so a load that is pending or has failed is
                // not taken for the user's settings.
                if (settings->status() != UserSettingsNotifier::Status::data)
                    return std::nullopt;
                return settings->value();
            };
        }
        PreferenceStore* prefs = &preferences();
        Clock* time = &clock();
        // Without a backend the pointer stays null, and the stored callback then reads the copy
        // kept under kGuestUserId.
        CurrentUser* user = hasBackend() ? &currentUser() : nullptr;
        sources.stored = [prefs, time, user] {
            const QString id = user ? user->idOrGuest() : kGuestUserId;
            return UserSettingsLocalCopy(*prefs).read(id, time->now());
        };
        auto gates = std::make_unique<SettingsAutoGates>(std::move(sources));
        if (settings)
            QObject::connect(settings, &UserSettingsNotifier::changed, gates.get(), &SettingsAutoGates::recheck);
        // Turned back on: what was held back starts at once.
        QObject::connect(gates.get(), &SettingsAutoGates::autoSyncTurnedOn, gates.get(), [this] {
            if (hasBackend() && database())
                syncTrigger().requestBackgroundSync();
        });
        QObject::connect(gates.get(), &SettingsAutoGates::autoProcessTurnedOn, gates.get(), [this] {
            // Consent is asked when the signal arrives, not when the gates are built, so a later
            // grant or withdrawal counts.
            if (!aiConsent().isGranted())
                return;
            if (std::shared_ptr<ProcessingQueueService> queue = processingQueueService())
                queue->startProcessing();
        });
        return gates;
    });
}

} // namespace qm
