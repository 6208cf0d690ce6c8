/*
 * Builds the answers the fake server sends, as a status, headers and body bytes. error() composes
 * one of the envelope shapes and passes it to json(), which writes compact text and sets the
 * content type; raw() and empty() involve no JSON. No length header is added here, because
 * FakeHttpServer::write() works it out from the body when none is set.
 */
#include "fakes/backend/fake_http_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qmtest {

FakeHttpResponse FakeHttpResponse::json(int status, const QJsonValue& value) {
    FakeHttpResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // QJsonDocument takes only an array or an object at the top, hence the detour for other
    // values: true is written as [true], and cutting the first and last character leaves true.
    if (value.isArray())
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else // scalars and null at the top: wrap and strip the brackets
        response.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return response;
}

FakeHttpResponse FakeHttpResponse::raw(int status, QByteArray body, QByteArray contentType) {
    FakeHttpResponse response;
    response.status = status;
    if (!contentType.isEmpty())
        response.headers.append(qMakePair(QByteArray("Content-Type"), std::move(contentType)));
    response.body = std::move(body);
    return response;
}

FakeHttpResponse FakeHttpResponse::empty(int status) {
    FakeHttpResponse response;
    response.status = status;
    return response;
}

FakeHttpResponse FakeHttpResponse::error(int status, const QString& code, const QString& message,
                                         FakeEnvelopeShape shape, const QJsonValue& extra) {
    QJsonObject inner{{"code", code}, {"message", message}};
    // A value that is not an object, such as the default null, converts to an empty object and
    // adds nothing. A key named code or message in extra replaces the argument of that name.
    const QJsonObject extraObject = extra.toObject();
    for (auto it = extraObject.begin(); it != extraObject.end(); ++it)
        inner.insert(it.key(), it.value());
    switch (shape) {
    case FakeEnvelopeShape::Standard:
        return json(status, QJsonObject{{"error", inner}});
    case FakeEnvelopeShape::DetailError:
        return json(status, QJsonObject{{"detail", QJsonObject{{"error", inner}}}});
    case FakeEnvelopeShape::DetailCodeString:
        return json(status, QJsonObject{{"detail", QJsonObject{{"error", code}, {"message", message}}}});
    case FakeEnvelopeShape::DetailText:
        return json(status, QJsonObject{{"detail", message}});
    case FakeEnvelopeShape::DetailList:
        return json(status, QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", message}}}}});
    }
    return json(status, QJsonObject{{"error", inner}});
}

// Replaces the first header of that name, so setting Content-Type on a json() answer does not send
// it twice; the spelling already stored is kept.
FakeHttpResponse& FakeHttpResponse::withHeader(QByteArray name, QByteArray value) {
    for (auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(value);
            return *this;
        }
    }
    headers.append(qMakePair(std::move(name), std::move(value)));
    return *this;
}

QByteArray FakeHttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace qmtest
