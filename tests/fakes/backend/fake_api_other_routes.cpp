// Health, the extension API, the processing endpoint and the seed document.
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"
#include "fakes/backend/fake_auth_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qmtest {

using namespace fakerows;

namespace {

// The extension API answers its errors in the FastAPI shape its client reads: {"detail":{"error":{...}}}.
FakeHttpResponse inExtensionEnvelope(const FakeHttpResponse& refusal) {
    // An answer whose body is not JSON, or has no "error" object, passes through unchanged.
    // Otherwise the status is kept and {"error":{...}} becomes {"detail":{"error":{...}}}; other
    // top-level keys are dropped.
    const QJsonObject body = QJsonDocument::fromJson(refusal.body).object();
    if (!body.value("error").isObject())
        return refusal;
    return FakeHttpResponse::json(refusal.status,
                                  QJsonObject{{"detail", QJsonObject{{"error", body.value("error")}}}});
}

} // namespace

// Registers the routes outside the mobile API. The extension routes only read m_state, while the
// processing handler records what it was sent and writes its result back into the link through
// storeProcessResult, so a later read of the link shows it.
void FakeApiBackend::registerOtherRoutes() {
    route("GET", "/api/v1/health", Auth::None, [this](const FakeHttpRequest&) {
        return FakeHttpResponse::json(QJsonObject{{"version", m_healthVersion}});
    });

    // --- extension API ---
    route("GET", "/api/v1/ext/links", Auth::Bearer, [this](const FakeHttpRequest& request) {
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return inExtensionEnvelope(denied);
        // A missing limit means 20. Text that is no number clears `ok`, so "abc", "0" and "101"
        // are refused while "1" and "100" pass.
        bool ok = true;
        const int limit = request.queryValueOr("limit", QStringLiteral("20")).toInt(&ok);
        if (!ok || limit < 1 || limit > 100)
            return badRequest("invalid_limit", "limit must be between 1 and 100");
        // Only the exact value "true" filters; "false" or any other value lists private and public
        // links together.
        const bool privateOnly = request.queryValueOr("is_private") == u"true";
        const QString sourceType = request.queryValueOr("source_type");
        // The rows are gathered in full and sorted before the page is cut. The cursor is a
        // position in this list, so it works only if each call puts the rows in the same order,
        // which the container does not promise.
        QList<QJsonObject> rows;
        for (const QJsonObject& row : std::as_const(m_state.links)) {
            if (!isLive(row) || row.value("workspace_id").toString() != *workspace)
                continue;
            if (privateOnly && !row.value("is_private").toBool())
                continue;
            if (!sourceType.isEmpty() && row.value("source_type").toString() != sourceType)
                continue;
            rows.append(row);
        }
        // Newest first, id as tie-breaker; the cursor is the offset.
        std::sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            // The times are compared as text, which gives the order in time only while the rows
            // use one timestamp format.
            const QString ta = a.value("created_at").toString();
            const QString tb = b.value("created_at").toString();
            return ta != tb ? ta > tb : a.value("id").toString() > b.value("id").toString();
        });
        // A cursor that is no number is read as 0 and starts at the first page; one past the end
        // gives an empty page.
        const int offset = request.queryValueOr("cursor", QStringLiteral("0")).toInt();
        QJsonArray data;
        for (const QJsonObject& row : rows.mid(offset, limit)) {
            QJsonArray tagIds;
            QJsonArray tagNames;
            for (const QJsonValue& name : row.value("ai_tags").toArray())
                tagNames.append(name);
            // An unknown or missing category id gives an empty object here, which is answered as a
            // null "category_name".
            const QJsonObject category = m_state.categories.value(row.value("category_id").toString());
            data.append(QJsonObject{
                {"id", row.value("id")},
                {"title", row.value("title")},
                {"url", row.value("url")},
                {"source_type", row.value("source_type")},
                {"is_favorite", row.value("is_favorite")},
                {"is_private", row.value("is_private")},
                {"ai_processing_state", row.value("ai_processing_state")},
                {"tag_ids", tagIds},
                {"tag_names", tagNames},
                {"created_at", row.value("created_at")},
                {"updated_at", row.value("updated_at")},
                {"description", row.value("description")},
                {"content_summary", row.value("content_summary")},
                {"content_format", row.value("content_format")},
                {"content_access", row.value("content_access")},
                {"category_name", category.isEmpty() ? QJsonValue(QJsonValue::Null) : category.value("name")},
                {"category_id", row.value("category_id")},
                {"ai_processed_at", row.value("ai_processed_at")},
                {"remote_media_path", row.value("remote_media_path")},
                {"display_title", row.value("title")},
                {"display_summary", row.value("content_summary")}});
        }
        // With 45 rows and limit 20 the cursors are "20", "40" and then null. With exactly 40 rows
        // the second page already answers null, since 20 + 20 is not below 40, so no empty page
        // follows.
        const bool more = offset + limit < rows.size();
        return FakeHttpResponse::json(QJsonObject{
            {"data", data},
            {"meta", QJsonObject{{"next_cursor", more ? QJsonValue(QString::number(offset + limit))
                                                      : QJsonValue(QJsonValue::Null)},
                                 {"limit", limit}}}});
    });
    route("GET", "/api/v1/ext/tags", Auth::Bearer, [this](const FakeHttpRequest& request) {
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return inExtensionEnvelope(denied);
        QList<QJsonObject> tags;
        for (const QJsonObject& tag : std::as_const(m_state.tags)) {
            if (isLive(tag) && tag.value("workspace_id").toString() == *workspace)
                tags.append(tag);
        }
        // Lower-casing makes the order ignore case, so "apple" comes before "Banana".
        std::sort(tags.begin(), tags.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value("name").toString().toLower() < b.value("name").toString().toLower();
        });
        QJsonArray data;
        for (const QJsonObject& tag : tags) {
            // Links hold their tags by name in "ai_tags", so the count matches names and not ids.
            // The match is exact: a link tagged "News" does not count for the tag "news".
            int count = 0;
            for (const QJsonObject& link : std::as_const(m_state.links)) {
                if (isLive(link) && link.value("workspace_id").toString() == *workspace &&
                    link.value("ai_tags").toArray().contains(tag.value("name")))
                    ++count;
            }
            data.append(
                QJsonObject{{"id", tag.value("id")}, {"name", tag.value("name")}, {"link_count", count}});
        }
        return FakeHttpResponse::json(QJsonObject{{"data", data}});
    });
    route("GET", "/api/v1/ext/global-categories", Auth::Bearer, [this](const FakeHttpRequest& request) {
        const QString locale = request.queryValueOr("locale", QStringLiteral("en"));
        QJsonArray data;
        for (const QJsonObject& category : std::as_const(m_state.globalCategories)) {
            // A locale without a translation gives an empty string, and the category's own name is
            // answered instead.
            const QString translated = category.value("translations").toObject().value(locale).toString();
            int count = 0;
            // The condition covers the whole && expression, so a link adds 1 only when it is live
            // and in this category. Unlike the tag counts, this one is not limited to a workspace.
            for (const QJsonObject& link : std::as_const(m_state.links))
                count += isLive(link) && link.value("category_id") == category.value("id") ? 1 : 0;
            data.append(
                QJsonObject{{"id", category.value("id")},
                            {"name", translated.isEmpty() ? category.value("name") : QJsonValue(translated)},
                            {"canonical_key", category.value("canonical_key")},
                            {"link_count", count}});
        }
        return FakeHttpResponse::json(QJsonObject{{"data", data}});
    });

    // --- processing ---
    auto process = [this](const FakeHttpRequest& request) {
        // The routes are registered with Auth::None because the caller sends an API key and not a
        // user's token, so the key is checked here. The check for an empty key is needed, or a
        // bearer header with nothing after it could match. Refused calls return before anything is
        // recorded.
        if (m_processApiKey.isEmpty() || request.header("Authorization") != bearer(m_processApiKey))
            return FakeHttpResponse::error(401, "unauthorized", "Invalid API key");
        QJsonObject sent = request.json().toObject();
        // The request may be plain JSON or multipart; in a multipart request the "data" part holds
        // the JSON document and replaces what was read from the body.
        for (const FakeMultipartPart& part : request.multipartParts()) {
            if (part.name == u"data")
                sent = QJsonDocument::fromJson(part.data).object();
        }
        // Recorded before the answer is chosen, so a test can inspect the request with a scripted
        // answer too.
        m_state.processRequests.append(sent);
        if (m_processAnswer) {
            // A scripted answer is also written to the link, so the answer and the stored row
            // agree just as with the default result.
            storeProcessResult(*m_processAnswer);
            return FakeHttpResponse::json(*m_processAnswer);
        }
        const QString title = sent.value("title").toString();
        // The default result echoes the ids, URL and title of the request and fills the rest with
        // fixed values. Its null "category_id" leaves the link's category as it is, because
        // storeProcessResult skips nulls.
        const QJsonObject answer{{"link_id", sent.value("link_id")},
                        {"transaction_id", sent.value("transaction_id")},
                        {"suggested_title", title.isEmpty() ? QStringLiteral("Untitled") : title},
                        {"content_description", "A page about something."},
                        {"content_summary", "Summary."},
                        {"content_format", "article"},
                        {"content_access", "public"},
                        {"suggested_category_name", "Technology"},
                        {"suggested_tag_names", QJsonArray{"news"}},
                        {"extracted_urls", QJsonArray()},
                        {"ai_model_used", "fake-model"},
                        {"state", "completed"},
                        {"state_message", QJsonValue(QJsonValue::Null)},
                        {"resolved_url", sent.value("url")},
                        {"content_language", "en"},
                        {"category_id", QJsonValue(QJsonValue::Null)}};
        storeProcessResult(answer);
        return FakeHttpResponse::json(answer);
    };
    // Both paths share one handler, so the key, the scripted answer and the recorded requests are
    // common to them.
    route("POST", "/api/v1/process", Auth::None, process);
    route("POST", "/process", Auth::None, process);
}

// Merges a processing answer into a copy of the link's row and stores the copy at the end. Fields
// the answer lacks keep their old value, and an answer for an unknown link changes nothing, so
// processing never creates a row.
void FakeApiBackend::storeProcessResult(const QJsonObject& answer) {
    const QString id = answer.value("link_id").toString();
    if (id.isEmpty() || !m_state.links.contains(id))
        return;
    QJsonObject row = m_state.links.value(id);
    const QString state = answer.value("state").toString();
    if (!state.isEmpty())
        row.insert("ai_processing_state", state);
    // Each pair is the name in the answer and the name in the row. They differ for the description
    // and for the tags, which arrive as "suggested_tag_names" and are stored as "ai_tags".
    const std::pair<const char*, const char*> copied[] = {
        {"content_description", "description"}, {"content_summary", "content_summary"},
        {"content_format", "content_format"},
        {"content_access", "content_access"},   {"ai_model_used", "ai_model_used"},
        {"content_language", "content_language"}, {"category_id", "category_id"},
        {"suggested_tag_names", "ai_tags"},
    };
    // The user's own description stands: processing fills only one nobody wrote.
    const bool userText = row.value("content_edited").toBool(false);
    // qstrcmp compares the characters; == on two const char* would compare addresses.
    for (const auto& [from, to] : copied) {
        if (userText && qstrcmp(to, "description") == 0)
            continue;
        // Absent and null both mean no result for this field. An empty string or an empty array is
        // a value and does overwrite the row.
        const QJsonValue value = answer.value(QString::fromLatin1(from));
        if (!value.isUndefined() && !value.isNull())
            row.insert(QString::fromLatin1(to), value);
    }
    // A title the user gave stays; an untitled row takes the suggestion.
    const QString suggested = answer.value("suggested_title").toString();
    // A title of blanks alone counts as untitled: "  " is replaced by the suggestion, "My page" is
    // not.
    if (row.value("title").toString().trimmed().isEmpty() && !suggested.isEmpty())
        row.insert("title", suggested);
    row.insert("ai_processed_at", nowIso());
    row.insert("updated_at", nowIso());
    m_state.links.insert(id, normalisedLink(row));
}

// Applies the document section by section, each step taking effect at once, so a failure leaves
// the earlier steps in place. The order matters: clock and token lifetime first, then users, teams
// and finally the rows that refer to them. A section that is missing or has the wrong type reads
// as empty, so each one is optional.
bool FakeApiBackend::loadSeed(const QJsonObject& seed, QString* error) {
    // Lets each check report and return false in one statement; `error` may be null when the
    // caller wants only the result.
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // The clock is set before anything else because the rows and tokens created below take their
    // times from it.
    if (seed.contains("now")) {
        const auto time = parseTime(seed.value("now"));
        if (!time)
            return fail(QStringLiteral("\"now\" is not an ISO-8601 time"));
        setNow(*time);
    }
    if (seed.contains("token_lifetime_seconds")) {
        // isDouble is true for any JSON number, whole ones included; a number written as a string
        // is refused.
        const QJsonValue lifetime = seed.value("token_lifetime_seconds");
        if (!lifetime.isDouble() || lifetime.toDouble() <= 0)
            return fail(QStringLiteral("\"token_lifetime_seconds\" is not a positive number"));
        setTokenLifetime(std::chrono::seconds(qint64(lifetime.toDouble())));
    }
    for (const QJsonValue& value : seed.value("users").toArray()) {
        const QJsonObject user = value.toObject();
        const QString id = user.value("id").toString();
        if (id.isEmpty())
            return fail(QStringLiteral("a user without \"id\""));
        addUser(id, user.value("email").toString(), user.value("display_name").toString());
        // The chosen workspace id must be in place before any row of that workspace exists, and
        // the links, tags and categories are seeded only further down.
        if (!user.value("workspace_id").toString().isEmpty())
            setPersonalWorkspaceId(id, user.value("workspace_id").toString());
        for (const QJsonValue& token : user.value("tokens").toArray())
            auth().addToken(token.toString(), id, newTokenExpiry());
    }
    for (const QJsonValue& value : seed.value("teams").toArray()) {
        const QJsonObject team = value.toObject();
        // The members are added under the id addTeam returns, because the document may leave the
        // team's own id out.
        const QString id = addTeam(team.value("owner_id").toString(), team.value("name").toString(),
                                   team.value("id").toString());
        // "members" maps user ids to roles, for example {"u2": "admin"}; a role that is not a
        // string becomes "member".
        const QJsonObject members = team.value("members").toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            addMember(id, it.key(), it.value().toString(QStringLiteral("member")));
    }
    for (const QJsonValue& value : seed.value("links").toArray())
        seedLink(value.toObject());
    for (const QJsonValue& value : seed.value("tags").toArray())
        seedTag(value.toObject());
    for (const QJsonValue& value : seed.value("categories").toArray())
        seedCategory(value.toObject());
    for (const QJsonValue& value : seed.value("global_categories").toArray())
        seedGlobalCategory(value.toObject());
    // Each setting is stored under its key as an object; a value of another type becomes an empty
    // object.
    const QJsonObject settings = seed.value("settings").toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        m_state.settings.insert(it.key(), it.value().toObject());
    return true;
}

} // namespace qmtest
