// Copy, move, translation, content language, speech and import of links.
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"

#include <QJsonArray>
#include <QUuid>

namespace qmtest {

using namespace fakerows;

// Registers the POST routes that act on a link. Each handler reads its link from m_state when the
// request arrives and changes m_state directly, so later requests see the result. Copy and move
// run the same lambda and differ only in the fields they rewrite at the end; speech leaves the
// rows alone and only hands out a signed URL.
void FakeApiBackend::registerLinkActionRoutes() {
    // Copy and move share the checks: the link must be readable and the target workspace usable.
    auto transfer = [this](const FakeHttpRequest& request, bool move) {
        // A missing id, a deleted row and a row in a workspace the caller cannot use get the same
        // answer, so a caller cannot tell a foreign link from one that does not exist.
        const QString id = request.param("id");
        const QJsonObject row = m_state.links.value(id);
        if (row.isEmpty() || !isLive(row) || !canAccess(request.userId, row.value("workspace_id").toString()))
            return notFound("Link not found");
        const QJsonObject body = request.json().toObject();
        FakeHttpResponse denied;
        // `denied` holds an answer only when no workspace comes back, so it is returned in that
        // branch alone.
        const auto target = scopeFor(request.userId, body.value("target_workspace_id").toString(), denied);
        if (!target)
            return denied;
        // A live row in the target blocks the transfer if it is the link itself or has the same
        // content hash. Example: the link has hash "h1" and the target holds live row B with "h1",
        // so the answer is 409 with B's id. Empty hashes never match, or two links without a hash
        // would block each other.
        const QString hash = row.value("content_hash").toString();
        for (const QJsonObject& other : std::as_const(m_state.links)) {
            if (isLive(other) && other.value("workspace_id").toString() == *target &&
                (other.value("id").toString() == id ||
                 (!hash.isEmpty() && other.value("content_hash").toString() == hash)))
                return FakeHttpResponse::error(
                    409, "link_already_in_workspace", "The link is already in that workspace",
                    FakeEnvelopeShape::Standard, QJsonObject{{"existing_link_id", other.value("id")}});
        }
        QJsonObject result = row;
        result.insert("workspace_id", *target);
        result.insert("updated_at", nowIso());
        // Privacy is dropped for copy and move alike unless the body holds a true
        // "preserve_private"; a missing or non-boolean value counts as false. True keeps the flag
        // as it was and does not make a public link private.
        if (!body.value("preserve_private").toBool(false))
            result.insert("is_private", false);
        // A move keeps id, user_id and created_at, so the insert below replaces the row under its
        // old key, and version 3 becomes 4 (a row without a version counts as 1 and gets 2). A
        // copy gets a new id, the caller as user and version 1, and the source row stays
        // untouched.
        if (move) {
            result.insert("version", row.value("version").toInt(1) + 1);
        } else {
            result.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            result.insert("user_id", request.userId);
            result.insert("created_at", nowIso());
            result.insert("version", 1);
        }
        m_state.links.insert(result.value("id").toString(), result);
        return FakeHttpResponse::json(QJsonObject{{"data", result}});
    };
    // `transfer` is captured by value because the handlers run long after this method, and its
    // local variables, are gone.
    mobileRoute("POST", "/links/{id}/copy",
                [transfer](const FakeHttpRequest& r) { return transfer(r, false); });
    mobileRoute("POST", "/links/{id}/move",
                [transfer](const FakeHttpRequest& r) { return transfer(r, true); });

    mobileRoute("POST", "/links/{id}/translation", [this](const FakeHttpRequest& request) {
        const QString id = request.param("id");
        const QJsonObject row = m_state.links.value(id);
        if (row.isEmpty() || !canAccess(request.userId, row.value("workspace_id").toString()))
            return notFound("Link not found");
        const QString locale = request.json().toObject().value("locale").toString();
        if (locale.isEmpty())
            return badRequest("invalid_locale", "locale is required");
        // The languages are compared as exact text and only when the row has one, so "en" and
        // "en-US" count as different, and a link of unknown language can be translated into any
        // locale.
        const QString source = row.value("content_language").toString();
        if (!source.isEmpty() && source == locale)
            return badRequest("same_language", "The link is already in that language");
        // Texts are keyed "linkId/locale", for example "link-1/de". A text already there is
        // answered unchanged, so a seeded translation wins over the generated one; otherwise the
        // title "Hello" becomes "[de] Hello" and the other texts are copied from the row.
        auto existing = m_state.localeTexts.constFind(id + u'/' + locale);
        if (existing == m_state.localeTexts.constEnd()) {
            seedLocaleText(
                id, locale,
                QJsonObject{{"body_hash", row.value("body_hash")},
                            {"title", QStringLiteral("[%1] %2").arg(locale, row.value("title").toString())},
                            {"content_summary", row.value("content_summary")},
                            {"description", row.value("description")},
                            {"source_language", row.value("content_language")}});
            // The old iterator is the end iterator and the insert may have invalidated it, so the
            // text is looked up again. The dereference below relies on seedLocaleText storing
            // under this same key.
            existing = m_state.localeTexts.constFind(id + u'/' + locale);
        }
        QJsonObject answer = *existing;
        // Only the copy loses "link_id"; the stored text keeps it.
        answer.remove("link_id");
        return FakeHttpResponse::json(answer);
    });
    mobileRoute("POST", "/links/{id}/language", [this](const FakeHttpRequest& request) {
        // `it` points into m_state.links, so the inserts below edit the stored row in place. The
        // end check must stay first, since canAccess reads through the iterator.
        auto it = m_state.links.find(request.param("id"));
        if (it == m_state.links.end() || !canAccess(request.userId, it->value("workspace_id").toString()))
            return notFound("Link not found");
        // A change made on the server: the row takes a version of its own, like an edit pushed by a client.
        it->insert("content_language", request.json().toObject().value("content_language"));
        it->insert("version", it->value("version").toInt(1) + 1);
        it->insert("updated_at", nowIso());
        return FakeHttpResponse::json(QJsonObject{{"ok", true}});
    });
    mobileRoute("POST", "/links/{id}/speech", [this](const FakeHttpRequest& request) {
        const QJsonObject row = m_state.links.value(request.param("id"));
        if (row.isEmpty() || !canAccess(request.userId, row.value("workspace_id").toString()))
            return notFound("Link not found");
        const QJsonObject body = request.json().toObject();
        // A missing or non-string source means "original"; any other string than the two known
        // ones is refused.
        const QString source = body.value("source").toString(QStringLiteral("original"));
        if (source != u"original" && source != u"translation")
            return badRequest("invalid_source", "source must be original or translation");
        // The audio travels inside the signed URL entry, so the path is empty and no media object
        // is needed. The link id is part of the bytes, which lets a test tell whose audio it
        // downloaded.
        const QString url = signUrl({}, QByteArray("ID3fake-audio-") + request.param("id").toUtf8());
        return FakeHttpResponse::json(
            QJsonObject{{"signed_url", url},
                        {"locale", body.value("locale")},
                        {"source", source},
                        {"expires_at", timeText(now().addSecs(m_signedLifetime.count()))}});
    });
    mobileRoute("POST", "/links/import", [this](const FakeHttpRequest& request) {
        // A scripted answer comes before the body is read: no workspace is checked and no link is
        // stored.
        if (m_importAnswer)
            return FakeHttpResponse::json(*m_importAnswer);
        const QJsonObject body = request.json().toObject();
        FakeHttpResponse denied;
        const auto workspace = scopeFor(request.userId, body.value("workspace_id").toString(), denied);
        if (!workspace)
            return denied;
        // Both sources may be present; the export's links come first and "source_url" is handled
        // as one more link without a title.
        QJsonArray sources = body.value("export").toObject().value("links").toArray();
        if (body.contains("source_url"))
            sources.append(QJsonObject{{"url", body.value("source_url")}});
        int imported = 0;
        int skipped = 0;
        QJsonArray items;
        for (const QJsonValue& value : sources) {
            const QString url = value.toObject().value("url").toString();
            // An entry without a URL starts as existing, so it is skipped and not stored. The scan
            // runs anew for each entry and also meets rows added earlier in this loop: the same
            // new URL twice gives imported 1, skipped 1.
            bool exists = url.isEmpty();
            for (const QJsonObject& row : std::as_const(m_state.links)) {
                exists = exists || (isLive(row) && row.value("workspace_id").toString() == *workspace &&
                                    row.value("url").toString() == url);
            }
            QJsonObject item{{"url", url}, {"got_content", false}, {"ai_processed", false}};
            if (exists) {
                ++skipped;
                item.insert("status", "skipped");
                item.insert("link_id", QJsonValue(QJsonValue::Null));
                item.insert("content_hash", QJsonValue(QJsonValue::Null));
            } else {
                ++imported;
                const QJsonObject row = seedLink(QJsonObject{{"user_id", request.userId},
                                                             {"workspace_id", *workspace},
                                                             {"url", url},
                                                             {"title", value.toObject().value("title")}});
                item.insert("status", "imported");
                // Id and hash come from the row seedLink returns, because the source entry
                // supplies neither.
                item.insert("link_id", row.value("id"));
                item.insert("content_hash", row.value("content_hash"));
            }
            items.append(item);
        }
        return FakeHttpResponse::json(QJsonObject{{"imported", imported},
                                                  {"skipped", skipped},
                                                  {"got_content", 0},
                                                  {"ai_processed", 0},
                                                  {"items", items}});
    });
}

} // namespace qmtest
