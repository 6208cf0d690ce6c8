#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace qmtest {

// One part of a multipart/form-data body.
struct FakeMultipartPart {
    QString name;
    QString filename; // empty for plain fields
    QString contentType;
    QByteArray data;
};

// A request as the fake server parsed it. Query pairs and headers keep the order they were sent in.
struct FakeHttpRequest {
    QString method;
    QString path;     // as sent, still percent-encoded
    QString rawQuery; // the text after '?', as sent
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Filled by the router: the route's key ("GET /api/v1/health"), the values of its {placeholders},
    // and the user the bearer token belongs to (empty when the route needs no token).
    QString routeKey;
    QHash<QString, QString> pathParams;
    QString userId;

    // Header lookup ignores case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The first value of a query key.
    std::optional<QString> queryValue(const QString& key) const;
    QString queryValueOr(const QString& key, const QString& fallback = {}) const;
    QStringList queryKeys() const;
    QString param(const QString& name) const { return pathParams.value(name); }

    // The body parsed as JSON; an undefined value when it is not JSON.
    QJsonValue json() const;
    // The body split into its parts when it is multipart/form-data; empty otherwise.
    QList<FakeMultipartPart> multipartParts() const;
};

// What the request log keeps of every request, matched or not.
struct FakeLoggedRequest : FakeHttpRequest {
    int sequence = 0; // 1-based position in the log
};

} // namespace qmtest
