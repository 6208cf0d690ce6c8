#pragma once

#include "http_fetch.h"

#include "fakes/backend/fake_api_backend.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qmtest {

// A listening fake API with one signed-in user ("user-1") and calls to the mobile API with their token.
class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(api.listen());
        token = api.addUserWithToken("user-1", "one@example.test", "User One");
        auth = {{"Authorization", FakeHttpServer::bearer(token)}};
        personal = api.personalWorkspaceId("user-1");
    }

    QUrl mobile(const QString& pathAndQuery) const {
        return api.url(QStringLiteral("/api/v1/mobile") + pathAndQuery);
    }
    FetchResult get(const QString& pathAndQuery) { return fetch("GET", mobile(pathAndQuery), auth); }
    FetchResult del(const QString& pathAndQuery) { return fetch("DELETE", mobile(pathAndQuery), auth); }
    FetchResult send(const QString& method, const QString& pathAndQuery, const QJsonObject& body = {}) {
        auto headers = auth;
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return fetch(method, mobile(pathAndQuery), headers,
                     QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    FetchResult post(const QString& pathAndQuery, const QJsonObject& body = {}) {
        return send("POST", pathAndQuery, body);
    }
    // The same call made by another user (with a token of their own).
    QList<QPair<QByteArray, QByteArray>> authOf(const QString& userId) {
        return {{"Authorization", FakeHttpServer::bearer(api.addUserWithToken(userId))}};
    }

    FakeApiBackend api;
    QString token;
    QString personal;
    QList<QPair<QByteArray, QByteArray>> auth;
};

} // namespace qmtest
