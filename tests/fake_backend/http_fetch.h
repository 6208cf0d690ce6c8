#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

namespace qmtest {

// One finished exchange as a plain client saw it.
struct FetchResult {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QJsonValue json() const;
};

// Sends one request with a fresh network manager and waits on a nested event loop for its end. The wait
// is bounded (a safety net; the fake answers at once unless a fault says otherwise).
FetchResult fetch(const QString& method, const QUrl& url,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QByteArray& body = {},
                  int transferTimeoutMs = 10000);

// One multipart/form-data field; a non-empty file name makes it a file part.
struct FetchPart {
    QByteArray name;
    QByteArray data;
    QByteArray fileName;
};

// POSTs a multipart form built with QHttpMultiPart, as the application's uploads are.
FetchResult fetchMultipart(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                           const QList<FetchPart>& parts);

} // namespace qmtest
