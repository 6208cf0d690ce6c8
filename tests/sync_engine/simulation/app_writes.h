#pragma once

// The application's own writes of links, made as the screens make them, and a push whose answer is lost on
// the fake server. Shared by the sync tests and the sync simulation, which runs without a test framework.
#include "core/utils/clock.h"
#include "core/utils/content_hash_generator.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/value_getter.h"
#include "domain/usecases/tag_category_resolution.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_actions.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QtEndian>

#include <optional>
#include <random>

namespace qmtest::appwrites {

// A version 4 id drawn from `ids`, so that a seeded run replays exactly.
inline QString seededId(std::mt19937& ids) {
    std::uniform_int_distribution<quint32> word;
    QByteArray bytes(16, Qt::Uninitialized);
    for (int i = 0; i < 16; i += 4)
        qToBigEndian(word(ids), bytes.data() + i);
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// A link typed in by hand, as the editor saves it; `url` empty: an address of its own. `processingState`
// "pending": saved to be processed, as an address shared to the application is.
inline QString save(qm::LinkRepositoryImpl& links, const qm::Clock& clock, const QString& id, const QString& userId,
                    const QString& workspaceId, const QString& title, const QString& url = {},
                    const QString& processingState = QStringLiteral("none")) {
    qm::LinkEntity::Fields fields;
    fields.id = id;
    fields.userId = userId;
    fields.workspaceId = workspaceId;
    const QString address = url.isEmpty() ? QStringLiteral("https://example.test/") + id : url;
    fields.url = address;
    fields.contentHash = qm::ContentHashGenerator::hashUrl(address); // as the editor stores it
    fields.title = title;
    fields.sourceType = QStringLiteral("manual");
    fields.createdAt = clock.now().toUTC();
    fields.updatedAt = fields.createdAt;
    fields.aiProcessingState = processingState;
    return runTask(links.saveLink(qm::LinkEntity(std::move(fields))));
}

// As the link screens do it: read the link, change it, write it back with the device's time. False when the
// link is not there.
inline QCoro::Task<bool> change(qm::LinkRepositoryImpl* links, const qm::Clock* clock, QString userId, QString id,
                                qm::LinkEntity::CopyWith changes) {
    const std::optional<qm::LinkEntity> link = co_await links->getLinkById(id, userId);
    if (!link)
        co_return false;
    changes.updatedAt = clock->now().toUTC();
    qm::LinkEntity changed = link->copyWith(changes);
    co_return co_await links->updateLink(std::move(changed));
}

// As the link editor does it: the typed names become tags of the workspace (found or created), and they
// become the link's whole tag set.
inline QStringList tagLink(qm::TagRepositoryImpl& tags, qm::Clock& clock, const QString& userId,
                           const QString& workspaceId, const QString& linkId, const QStringList& names) {
    const QStringList ids = runTask(qm::resolveOrCreateTagIds(names, tags, userId, workspaceId,
                                                              qm::includeLegacyNullTags(workspaceId, userId), clock));
    runTask(tags.setTagsForLink(linkId, ids));
    return ids;
}

// As the link editor stores an address typed over the link's own: the address and the content hash of it.
inline qm::LinkEntity::CopyWith addressEdit(const QString& address, const QString& title) {
    return {.url = qm::valueGetter<QString>(address),
            .title = title,
            .contentHash = qm::valueGetter<QString>(qm::ContentHashGenerator::hashUrl(address))};
}

inline qm::LinkEntity::CopyWith readMark(bool read, const qm::Clock& clock) {
    if (read)
        return {.isRead = true, .readAt = qm::valueGetter<QDateTime>(clock.now().toUTC())};
    return {.isRead = false, .readAt = qm::valueGetter<QDateTime>(std::nullopt)};
}

// As the link's detail screen does it: relabel locally, then tell the server, which may refuse or be away.
// `links` must have the server's link actions. False when the detail actions report an error.
inline bool relabel(qm::LinkRepositoryImpl& links, const qm::Clock& clock, const QString& userId,
                    const QString& linkId, const QString& language) {
    qm::CurrentUser user;
    user.setId(userId);
    qm::LinkDetailActionsNotifier actions(linkId, links, user, clock, qm::LinkDetailServices{});
    runTask(actions.setContentLanguage(language));
    return actions.status() != qm::LinkDetailActionsNotifier::Status::error;
}

// What the batch route does with the records of the link push being logged. As the route does, a record
// whose address another live link of the workspace holds is dropped: a server never holds one address twice.
inline void applyLoggedPush(FakeApiBackend& api) {
    const std::optional<FakeLoggedRequest> push = api.lastRequestTo(FakeApiBackend::key("POST", "/links/batch"));
    if (!push)
        return;
    const QString workspace = push->queryValueOr(QStringLiteral("workspace_id"));
    for (const QJsonValue& value : push->json().toObject().value("records").toArray()) {
        QJsonObject record = value.toObject();
        const QString id = record.value("id").toString();
        if (id.isEmpty())
            continue;
        const QString hash = record.value("content_hash").toString();
        bool heldElsewhere = false;
        if (!hash.isEmpty() && !record.value("is_deleted").toBool()) {
            for (const QJsonObject& other : api.state().links)
                heldElsewhere = heldElsewhere ||
                                (!other.value("is_deleted").toBool() && other.value("id").toString() != id &&
                                 other.value("workspace_id").toString() == workspace &&
                                 other.value("content_hash").toString() == hash);
        }
        if (heldElsewhere)
            continue;
        QJsonObject row = api.link(id);
        const QJsonValue createdAt = row.value("created_at");
        for (auto it = record.begin(); it != record.end(); ++it)
            row.insert(it.key(), it.value());
        if (!createdAt.isUndefined())
            row.insert("created_at", createdAt);
        row.remove("updated_at");
        api.seedLink(row);
    }
}

// Until the connection is dropped (and the faults cleared), the server takes every link push, but its answer
// never comes back, as when the connection drops or the application is killed after sending.
inline QMetaObject::Connection loseLinkPushAnswers(FakeApiBackend& api) {
    api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
    return QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&api](const FakeLoggedRequest& request) {
        if (request.method == QStringLiteral("POST") && request.path.endsWith(QStringLiteral("/links/batch")))
            applyLoggedPush(api);
    });
}

// Until the connection is dropped (and the faults cleared), the server takes every relabel of a link as its
// language route does, but its answer never comes back (`taken` false: the request fails before the server
// acts on it).
inline QMetaObject::Connection loseLanguageAnswers(FakeApiBackend& api, bool taken, FakeFault fault) {
    api.setStickyFault(FakeApiBackend::key("POST", QStringLiteral("/links/{id}/language")), std::move(fault));
    return QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&api, taken](const FakeLoggedRequest& request) {
        static const QString kSuffix = QStringLiteral("/language");
        if (!taken || request.method != QStringLiteral("POST") || !request.path.endsWith(kSuffix))
            return;
        const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() < 3)
            return;
        QJsonObject row = api.link(parts.at(parts.size() - 2));
        if (row.isEmpty())
            return;
        row.insert("content_language", request.json().toObject().value("content_language"));
        row.insert("version", row.value("version").toInt(1) + 1);
        row.remove("updated_at");
        api.seedLink(row);
    });
}

} // namespace qmtest::appwrites
