/*
 * Runs one HTTP exchange to its end inside a single blocking call. Both senders build a request on
 * a network manager that is local to the call, then pass the reply to finish(), which spins an
 * event loop and copies what arrived into a FetchResult. The result holds plain values, so it
 * stays usable after the manager and reply are gone.
 */
#include "http_fetch.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace qmtest {

// Parses the body again on each call. A body that is empty or malformed gives Undefined, which
// differs from an empty array or object.
QJsonValue FetchResult::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return QJsonValue(QJsonValue::Undefined);
}

namespace {

FetchResult finish(QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal has passed and nothing would quit the loop, so
    // the wait is skipped.
    if (!reply->isFinished())
        loop.exec();
    FetchResult result;
    // Without an HTTP response the attribute is invalid and toInt() gives 0; error then tells what
    // went wrong.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append(pair);
    reply->deleteLater();
    return result;
}

} // namespace

FetchResult fetchMultipart(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                           const QList<FetchPart>& parts) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(10000);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FetchPart& field : parts) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + field.name + "\"";
        if (!field.fileName.isEmpty())
            disposition += "; filename=\"" + field.fileName + "\"";
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        part.setBody(field.data);
        multi->append(part);
    }
    QNetworkReply* reply = manager.post(request, multi);
    // The multipart object must live as long as the reply that reads from it, so the reply becomes
    // its owner.
    multi->setParent(reply);
    return finish(reply);
}

FetchResult fetch(const QString& method, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                  const QByteArray& body, int transferTimeoutMs) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // finish() blocks until the transfer ends, which keeps the local manager alive for as long as
    // the reply needs it.
    return finish(manager.sendCustomRequest(request, method.toLatin1(), body));
}

} // namespace qmtest
