#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace qmtest {

// The error body shapes the clients must understand.
enum class FakeEnvelopeShape {
    Standard,         // {"error":{"code","message"}}
    DetailError,      // {"detail":{"error":{"code","message"}}}
    DetailCodeString, // {"detail":{"error":"<code>","message":"..."}}
    DetailText,       // {"detail":"<message>"}
    DetailList,       // {"detail":[{"msg":"<message>"}]}
};

// An answer of the fake server: status, headers and body bytes.
struct FakeHttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static FakeHttpResponse json(int status, const QJsonValue& value);
    static FakeHttpResponse json(const QJsonValue& value) { return json(200, value); }
    static FakeHttpResponse raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    static FakeHttpResponse empty(int status = 200);
    // An error envelope; `extra` keys (details, blocked, existing_link_id, ...) join the inner error object
    // for the Standard and DetailError shapes.
    static FakeHttpResponse error(int status, const QString& code, const QString& message,
                                  FakeEnvelopeShape shape = FakeEnvelopeShape::Standard,
                                  const QJsonValue& extra = QJsonValue());

    FakeHttpResponse& withHeader(QByteArray name, QByteArray value);
    QByteArray header(const QByteArray& name) const;
};

} // namespace qmtest
