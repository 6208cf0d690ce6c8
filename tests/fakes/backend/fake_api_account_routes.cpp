// Devices, device resolution, account-link tickets, profile, storage usage, settings, pairing and the sync
// log.
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"
#include "fakes/backend/fake_auth_registry.h"

#include <QJsonArray>
#include <QUuid>

namespace qmtest {

using namespace fakerows;

namespace {

// The keys PUT /settings accepts. Anything else in the request body is dropped without an error,
// so a new setting must be added here before it can be stored and read back.
const char* const kSettingsKeys[] = {"theme_mode",
                                     "view_mode",
                                     "language",
                                     "auto_sync_enabled",
                                     "auto_process_enabled",
                                     "default_files_private",
                                     "default_links_private",
                                     "process_private_enabled",
                                     "list_text_mode"};

// The id is random, so it differs between runs; callers have to read it from the answer.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Creates the profile on first access and returns a copy with the storage figures added. Those two
// figures are not written back to the stored row, so they follow the media and the limit as they
// are at the time of the call.
QJsonObject FakeApiBackend::profileOf(const QString& userId) {
    auto it = m_state.profiles.find(userId);
    if (it == m_state.profiles.end()) {
        const auto user = auth().user(userId);
        // An unknown user and a user with an empty name both end up with a null display name, not
        // an empty string.
        const QJsonValue displayName = user && !user->displayName.isEmpty() ? QJsonValue(user->displayName)
                                                                            : QJsonValue(QJsonValue::Null);
        it = m_state.profiles.insert(userId, QJsonObject{{"id", userId},
                                                         {"user_id", userId},
                                                         {"display_name", displayName},
                                                         {"avatar_url", QJsonValue(QJsonValue::Null)},
                                                         {"created_at", nowIso()},
                                                         {"updated_at", nowIso()}});
    }
    QJsonObject profile = *it;
    profile.insert("storage_used_bytes", storageUsed(userId));
    profile.insert("storage_limit_bytes", m_storageLimit);
    return profile;
}

// Adds up the media bytes owned by the user on each call instead of keeping a counter, so seeded
// or removed media can't leave the figure out of step. A user without media gets 0.
qint64 FakeApiBackend::storageUsed(const QString& userId) const {
    qint64 used = 0;
    for (const FakeMediaObject& object : m_state.media) {
        if (object.ownerId == userId)
            used += object.bytes.size();
    }
    return used;
}

// The handlers capture this and look up m_state while serving a request, so they keep working
// after reset() swaps the state for a new one. Per-user data is found through request.userId, not
// through an id in the body.
void FakeApiBackend::registerAccountRoutes() {
    // --- devices ---
    mobileRoute("GET", "/devices", [this](const FakeHttpRequest& request) {
        QJsonArray data;
        for (const QJsonObject& device : m_state.devices.value(request.userId))
            data.append(device);
        return FakeHttpResponse::json(QJsonObject{{"data", data}});
    });
    mobileRoute("POST", "/devices", [this](const FakeHttpRequest& request) {
        const QJsonObject sent = request.json().toObject();
        const QString sentId = sent.value("id").toString();
        if (sentId.isEmpty())
            return badRequest("invalid_device", "id is required");
        // A set override replaces the client's id before the lookup, so the row is stored, found
        // and returned under an id the client did not send. The client's own id must still be
        // non-empty to get this far.
        const QString id = m_deviceIdOverride.value_or(sentId);
        QList<QJsonObject>& devices = m_state.devices[request.userId];
        QJsonObject device;
        // Stays -1 when the user has no such device. The row is edited as a copy and written back
        // at this index, or appended.
        qsizetype index = -1;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            if (devices[i].value("id").toString() == id) {
                device = devices[i];
                index = i;
            }
        }
        const QJsonValue null(QJsonValue::Null);
        // A sent key wins even when its value is null, a missing key keeps the stored value, and a
        // key that is neither sent nor stored becomes null. With alias "Desk" stored, a request
        // without alias keeps "Desk", while one with alias null clears it.
        for (const char* key : {"device_name", "platform", "push_token", "alias", "last_seen_at"}) {
            if (sent.contains(QLatin1String(key)))
                device.insert(QLatin1String(key), sent.value(QLatin1String(key)));
            else if (!device.contains(QLatin1String(key)))
                device.insert(QLatin1String(key), null);
        }
        device.insert("id", id);
        device.insert("user_id", request.userId);
        // The creation time is settled at the first registration, from the client's value if there
        // is one. Later requests can't move it.
        if (!device.contains("created_at"))
            device.insert("created_at",
                          sent.contains("created_at") ? sent.value("created_at") : QJsonValue(nowIso()));
        device.insert("updated_at", nowIso());
        // Runs after the merge so that times sent by the client and times made here pass through
        // the same step.
        normaliseTimes(device, {"created_at", "updated_at", "last_seen_at"});
        if (index >= 0)
            devices[index] = device;
        else
            devices.append(device);
        return FakeHttpResponse::json(QJsonObject{{"data", device}});
    });
    route("POST", "/api/v1/devices/resolve", Auth::Bearer, [this](const FakeHttpRequest& request) {
        const QJsonObject sent = request.json().toObject();
        const QString platform = sent.value("platform").toString();
        if (platform.isEmpty())
            return badRequest("invalid_platform", "platform is required");
        const QString existing = sent.value("existing_device_id").toString();
        QList<QJsonObject>& devices = m_state.devices[request.userId];
        QString id;
        bool bound = false;
        // A forced id counts as bound even if the user has no row for it yet; existing_device_id
        // is then ignored.
        if (m_resolvedDeviceId) {
            id = *m_resolvedDeviceId;
            bound = true;
        } else {
            // Only an id already registered for this user counts as bound. An unknown existing id
            // is kept but reported as unbound: "d1" without a row answers bound false and gets a
            // row, so the same call repeated answers bound true. With no id sent, a new one is
            // made.
            for (const QJsonObject& device : devices) {
                if (!existing.isEmpty() && device.value("id").toString() == existing)
                    id = existing;
            }
            bound = !id.isEmpty();
            if (id.isEmpty())
                id = existing.isEmpty() ? newId() : existing;
        }
        const QJsonValue name =
            sent.contains("device_name") ? sent.value("device_name") : QJsonValue(QJsonValue::Null);
        // Checked again because the id may be forced, kept or new. Without this a repeated resolve
        // would add a second row for the same device. A known row is left as it is, while the
        // answer carries the platform and name from the request.
        bool known = false;
        for (const QJsonObject& device : devices)
            known = known || device.value("id").toString() == id;
        if (!known)
            devices.append(QJsonObject{{"id", id},
                                       {"user_id", request.userId},
                                       {"device_name", name},
                                       {"platform", platform},
                                       {"push_token", QJsonValue(QJsonValue::Null)},
                                       {"alias", QJsonValue(QJsonValue::Null)},
                                       {"last_seen_at", nowIso()},
                                       {"created_at", nowIso()},
                                       {"updated_at", nowIso()}});
        return FakeHttpResponse::json(
            QJsonObject{{"device_id", id}, {"platform", platform}, {"device_name", name}, {"bound", bound}});
    });

    // --- account link ---
    mobileRoute("POST", "/account-link/tickets", [this](const FakeHttpRequest& request) {
        // A forced error comes before the provider check, so it is returned for any body. It
        // answers 403 for recent_auth_required and 409 for every other code.
        if (m_ticketError) {
            const int status = *m_ticketError == u"recent_auth_required" ? 403 : 409;
            return FakeHttpResponse::error(status, *m_ticketError,
                                           QStringLiteral("Ticket refused: ") + *m_ticketError);
        }
        const QString provider = request.json().toObject().value("provider").toString();
        if (provider != u"google" && provider != u"apple")
            return badRequest("invalid_provider", "provider must be google or apple");
        // The ticket belongs to the caller and expires 600 seconds, or ten minutes, after the
        // server's now().
        FakeTicket ticket{newId(), request.userId, provider, now().addSecs(600), false};
        m_state.tickets.insert(ticket.id, ticket);
        return FakeHttpResponse::json(
            QJsonObject{{"ticket_id", ticket.id}, {"expires_at", timeText(ticket.expiresAt)}});
    });
    mobileRoute("DELETE", "/account-link/tickets/{id}", [this](const FakeHttpRequest& request) {
        auto it = m_state.tickets.find(request.param("id"));
        // Another user's ticket gets the same 404 as an unknown id, so the answer doesn't reveal
        // that it exists.
        if (it == m_state.tickets.end() || it->userId != request.userId)
            return notFound("Ticket not found");
        // The ticket is marked, not removed, so a later execute can answer "cancelled" instead of
        // 404. Cancelling twice gives 204 both times.
        it->cancelled = true;
        return FakeHttpResponse::empty(204);
    });
    mobileRoute("POST", "/account-link/tickets/{id}/execute", [this](const FakeHttpRequest& request) {
        const auto it = m_state.tickets.constFind(request.param("id"));
        if (it == m_state.tickets.constEnd() || it->userId != request.userId)
            return notFound("Ticket not found");
        // Comes before the script, so executing a cancelled ticket uses up no scripted answer.
        if (it->cancelled)
            return FakeHttpResponse::json(QJsonObject{{"status", "cancelled"},
                                                      {"phase", QJsonValue(QJsonValue::Null)},
                                                      {"done", 0},
                                                      {"total", 0},
                                                      {"error_message", QJsonValue(QJsonValue::Null)}});
        // Each call takes the next scripted answer, but the last one stays and repeats. With
        // "running", "running", "merged", the first two calls use up the running answers and the
        // third and later calls get "merged". The script is shared by all tickets. Without a
        // script the merge is done at once.
        if (!m_ticketScript.isEmpty())
            return FakeHttpResponse::json(m_ticketScript.size() > 1 ? m_ticketScript.takeFirst()
                                                                    : m_ticketScript.first());
        return FakeHttpResponse::json(QJsonObject{{"status", "merged"},
                                                  {"phase", QJsonValue(QJsonValue::Null)},
                                                  {"done", 1},
                                                  {"total", 1},
                                                  {"error_message", QJsonValue(QJsonValue::Null)}});
    });

    // --- profile and storage ---
    mobileRoute("PATCH", "/profile", [this](const FakeHttpRequest& request) {
        // Called for its side effect: it creates a missing profile, so that the reference below is
        // to a full row and not to an empty object.
        profileOf(request.userId);
        QJsonObject& stored = m_state.profiles[request.userId];
        const QJsonObject changes = request.json().toObject();
        // Only these two fields can be changed; other keys in the body are ignored. A null that
        // was sent is stored and so clears the field.
        for (const char* key : {"display_name", "avatar_url"}) {
            if (changes.contains(QLatin1String(key)))
                stored.insert(QLatin1String(key), changes.value(QLatin1String(key)));
        }
        stored.insert("updated_at", nowIso());
        // Goes through profileOf() again because the stored row lacks the storage figures.
        return FakeHttpResponse::json(QJsonObject{{"data", profileOf(request.userId)}});
    });
    mobileRoute("GET", "/profile/storage-usage", [this](const FakeHttpRequest& request) {
        // Reports zero available once usage passes the limit: with a limit of 100 and 130 bytes
        // used, the answer is 0 and not -30.
        const qint64 used = storageUsed(request.userId);
        return FakeHttpResponse::json(QJsonObject{
            {"data", QJsonObject{{"storage_used_bytes", used},
                                 {"storage_limit_bytes", m_storageLimit},
                                 {"storage_available_bytes", std::max<qint64>(0, m_storageLimit - used)}}}});
    });

    // --- settings ---
    mobileRoute("GET", "/settings", [this](const FakeHttpRequest& request) {
        // A user who has saved nothing gets an empty object, not a 404, and reading stores no row.
        return FakeHttpResponse::json(QJsonObject{{"data", m_state.settings.value(request.userId)}});
    });
    mobileRoute("PUT", "/settings", [this](const FakeHttpRequest& request) {
        const QJsonObject sent = request.json().toObject();
        // Starts from the stored row, so settings left out of the request keep their values
        // although the method is PUT. Changing only language leaves theme_mode alone.
        QJsonObject row = m_state.settings.value(request.userId);
        for (const char* key : kSettingsKeys) {
            if (sent.contains(QLatin1String(key)))
                row.insert(QLatin1String(key), sent.value(QLatin1String(key)));
        }
        row.insert("user_id", request.userId);
        row.insert("updated_at", nowIso());
        m_state.settings.insert(request.userId, row);
        return FakeHttpResponse::json(QJsonObject{{"data", row}});
    });

    // --- pairing and the sync log sink ---
    mobileRoute("POST", "/pairing/verify", [this](const FakeHttpRequest& request) {
        // Every body is accepted as verified and kept in order of arrival, so a test can look at
        // what the client sent.
        m_state.pairingVerifications.append(request.json().toObject());
        return FakeHttpResponse::json(QJsonObject{{"verified", true}});
    });
    mobileRoute("POST", "/sync/log", [this](const FakeHttpRequest& request) {
        m_state.syncLog.append(request.json().toObject());
        return FakeHttpResponse::json(QJsonObject{{"ok", true}});
    });
}

} // namespace qmtest
