#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmtest {

// A workspace: the personal one of a user or a team. Members map user id -> role ("owner"/"member").
struct FakeWorkspace {
    QString id;
    QString name;
    bool personal = false;
    QString ownerId;
    QMap<QString, QString> members;
    QHash<QString, QDateTime> joinedAt;
    int maxTeamSize = 20;
    QDateTime createdAt;
    bool deleted = false;
};

struct FakeInvite {
    QString id;
    QString token;
    QString teamId;
    QString role;
    QString createdBy;
    int uses = 0;
    int maxUses = 20;
    QDateTime createdAt;
    QDateTime expiresAt;
    std::optional<QDateTime> revokedAt;
};

struct FakeMediaObject {
    QString ownerId; // the user who uploaded it
    QByteArray bytes;
    QString mimeType;
    QDateTime createdAt;
};

struct FakeSignedUrl {
    QString path;
    QDateTime expiresAt;
    std::optional<QByteArray> bytes; // served instead of the stored object (speech audio)
};

struct FakeTicket {
    QString id;
    QString userId;
    QString provider;
    QDateTime expiresAt;
    bool cancelled = false;
};

// Everything the fake application API keeps. Rows are the JSON objects the API hands out, with every key
// of the wire record, so tests can read and change them directly.
struct FakeApiState {
    QHash<QString, FakeWorkspace> workspaces;    // by id
    QHash<QString, QString> personalWorkspaceOf; // user id -> workspace id

    QHash<QString, QJsonObject> links;      // by id (deleted rows included)
    QHash<QString, QJsonObject> tags;       // by id
    QHash<QString, QJsonObject> categories; // workspace categories, by id
    QList<QJsonObject> globalCategories; // {id, canonical_key, is_active, merged_into_id, name, translations}
    QHash<QString, QJsonObject> linkUserState;    // key userId + '/' + linkId
    QHash<QString, QJsonObject> localeTexts;      // key linkId + '/' + locale
    QHash<QString, QDateTime> clearedLocaleTexts; // link id -> when its locale texts were cleared
    QHash<QString, QList<QJsonObject>>
        linkStatusScript; // link id -> statuses answered in turn (last repeats)

    QHash<QString, QList<QJsonObject>> devices; // user id -> devices in registration order
    QList<QJsonObject> conflicts;
    QHash<QString, FakeMediaObject> media;    // storage path -> object
    QHash<QString, FakeSignedUrl> signedUrls; // token -> target
    QHash<QString, QJsonObject> settings;     // user id -> settings row
    QHash<QString, QJsonObject> profiles;     // user id -> profile row
    QHash<QString, FakeInvite> invites;       // by token
    QHash<QString, FakeTicket> tickets;       // by id
    QList<QJsonObject> syncLog;               // every POST /sync/log body
    QList<QJsonObject> pairingVerifications;  // every POST /pairing/verify body
    QList<QJsonObject> processRequests;       // every /process request (JSON or the multipart "data")
    QSet<QString> blockedUrls;                // exact URLs the batch upsert refuses
};

} // namespace qmtest
