/*
 * Feeds server answers to QuillmereApiException::fromRequestFailure and compares what it makes of
 * them. Raw bodies go through HttpResponse::decodeBody first, so an answer that is not JSON takes
 * the same path as a well-formed one. A table covers the envelope shapes, and the cases after it
 * look at the order of the blocked list, a failure without any answer, the text form and the
 * conversion of the details field. The last case checks the text form of
 * MobileApiNotFoundException.
 */
#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/http_response.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// One row of the table: a body and the fields expected from it. An optional left as {} means the
// field must be absent, which is not the same as present and empty.
struct EnvelopeCase {
    const char* name;
    QByteArray body; // as the server sent it; decoded like the pipeline does
    QString message;
    std::optional<QString> code;
    std::optional<QString> details;
    std::optional<QString> existingLinkId;
    // Expected size of the blocked list. 0 stands for a list that was sent empty, nullopt for no
    // list at all.
    std::optional<int> blockedCount;
};

// The message passed in by the caller. A row that expects it back says the body held no message
// that could be used.
const QString kClient = QStringLiteral("The request failed with status 400");

TEST(QuillmereApiException, ReadsEveryEnvelopeShape) {
    // Fields are read in the order code, message, then the rest, and a value of the wrong type
    // ends the reading. With code 5 nothing is taken, not even the valid message "M"; with code
    // "c" and message 5 the code stays but the details "d" are lost. In a detail list the first
    // usable msg wins: an empty or null msg, an entry without one and a bare "x" are passed over,
    // and the number 12 becomes "12".
    const EnvelopeCase cases[] = {
        {"error object with blocked list",
         R"({"error":{"code":"url_blocked","message":"Blocked URL",
            "blocked":[{"url":"http://bad.example"},3],"details":{"n":1}}})",
         QStringLiteral("Blocked URL"),
         QStringLiteral("url_blocked"),
         QStringLiteral(R"({"n":1})"),
         {},
         1},
        {"error object with existing link",
         R"({"error":{"code":"duplicate","message":"Exists",
            "existing_link_id":"L1","details":"plain"}})",
         QStringLiteral("Exists"),
         QStringLiteral("duplicate"),
         QStringLiteral("plain"),
         QStringLiteral("L1"),
         {}},
        {"empty existing link id", R"({"error":{"existing_link_id":""}})", kClient, {}, {}, {}, {}},
        {"numeric existing link id", R"({"error":{"existing_link_id":7}})", kClient, {}, {}, {}, {}},
        {"empty blocked list stays a list", R"({"error":{"blocked":[]}})", kClient, {}, {}, {}, 0},
        {"detail.error object",
         R"({"detail":{"error":{"code":"workspace_access_revoked","message":"Gone"}}})",
         QStringLiteral("Gone"),
         QStringLiteral("workspace_access_revoked"),
         {},
         {},
         {}},
        {"detail.error text",
         R"({"detail":{"error":"merge_disabled","message":"Merging is off"}})",
         QStringLiteral("Merging is off"),
         QStringLiteral("merge_disabled"),
         {},
         {},
         {}},
        {"detail text", R"({"detail":"Team is full"})", QStringLiteral("Team is full"), {}, {}, {}, {}},
        {"detail empty text", R"({"detail":""})", kClient, {}, {}, {}, {}},
        {"detail list",
         R"({"detail":[{"msg":""},{"loc":["body"]},"x",{"msg":"field required"}]})",
         QStringLiteral("field required"),
         {},
         {},
         {},
         {}},
        {"detail list with a number msg",
         R"({"detail":[{"msg":null},{"msg":12}]})",
         QStringLiteral("12"),
         {},
         {},
         {},
         {}},
        {"empty structured message keeps the client's",
         R"({"error":{"code":"c","message":""}})",
         kClient,
         QStringLiteral("c"),
         {},
         {},
         {}},
        {"numeric code stops reading",
         R"({"error":{"code":5,"message":"M","details":"d","blocked":[{}]}})",
         kClient,
         {},
         {},
         {},
         {}},
        {"numeric message keeps the code read before",
         R"({"error":{"code":"c","message":5,"details":"d"}})",
         kClient,
         QStringLiteral("c"),
         {},
         {},
         {}},
        {"html page", "<html><body>502 Bad Gateway</body></html>", kClient, {}, {}, {}, {}},
        {"empty body", "", kClient, {}, {}, {}, {}},
        {"list at the top", R"([{"error":{"code":"x"}}])", kClient, {}, {}, {}, {}},
        {"unrelated object", R"({"message":"not read"})", kClient, {}, {}, {}, {}},
    };
    // The checks are EXPECT, so a failing row does not stop the later ones, and its name is
    // printed with the failure.
    for (const EnvelopeCase& c : cases) {
        const auto e =
            QuillmereApiException::fromRequestFailure(400, kClient, HttpResponse::decodeBody(c.body));
        EXPECT_EQ(e.message(), c.message) << c.name;
        EXPECT_EQ(e.statusCode(), 400) << c.name;
        EXPECT_EQ(e.code(), c.code) << c.name;
        EXPECT_EQ(e.details(), c.details) << c.name;
        EXPECT_EQ(e.existingLinkId(), c.existingLinkId) << c.name;
        // Turns the optional list into an optional count so that both sides compare as one value.
        // [{"url":...},3] gives 1 because the number is dropped, [] gives 0, and a body without
        // the key gives nullopt.
        EXPECT_EQ(e.blocked() ? std::optional<int>(int(e.blocked()->size())) : std::nullopt, c.blockedCount)
            << c.name;
    }
}

// The 1 between the two objects is dropped without leaving a gap, so "b" moves up to index 1.
TEST(QuillmereApiException, BlockedKeepsTheObjectsInOrder) {
    const auto e = QuillmereApiException::fromRequestFailure(
        422, kClient, HttpResponse::decodeBody(R"({"error":{"blocked":[{"url":"a"},1,{"url":"b"}]}})"));
    // ASSERT, since the lines below dereference the list and index into it.
    ASSERT_TRUE(e.blocked());
    ASSERT_EQ(e.blocked()->size(), 2);
    EXPECT_EQ(e.blocked()->at(0).value(QStringLiteral("url")).toString(), QStringLiteral("a"));
    EXPECT_EQ(e.blocked()->at(1).value(QStringLiteral("url")).toString(), QStringLiteral("b"));
}

TEST(QuillmereApiException, WithoutAnswerHasNoStatusAndFallsBackToNetworkError) {
    // No status, an empty client message and a null body: only here does the built-in "Network
    // error" come in. The second call shows that a client message which is not empty goes before
    // it.
    const auto e = QuillmereApiException::fromRequestFailure(std::nullopt, QString(), QJsonValue());
    EXPECT_EQ(e.message(), QStringLiteral("Network error"));
    EXPECT_FALSE(e.statusCode());
    EXPECT_FALSE(e.code());
    const auto own =
        QuillmereApiException::fromRequestFailure(std::nullopt, QStringLiteral("Refused"), QJsonValue());
    EXPECT_EQ(own.message(), QStringLiteral("Refused"));
}

TEST(QuillmereApiException, TextForm) {
    QuillmereApiException::Fields fields;
    fields.statusCode = 409;
    fields.code = QStringLiteral("link_already_in_workspace");
    EXPECT_EQ(QuillmereApiException(QStringLiteral("Already there"), fields).toString(),
              QStringLiteral("QuillmereApiException(409): Already there [link_already_in_workspace]"));
    // The same fields are used again, so status 409 and the code are still set and the details are
    // added after them in parentheses.
    fields.details = QStringLiteral("more");
    // The temporary exception lives until the end of the full expression, so the pointer from
    // what() is still valid while fromUtf8 copies the bytes.
    EXPECT_EQ(QString::fromUtf8(QuillmereApiException(QStringLiteral("M"), fields).what()),
              QStringLiteral("QuillmereApiException(409): M [link_already_in_workspace] (more)"));
    // Without fields the status is written as null, and the code and details parts disappear
    // together with their brackets.
    EXPECT_EQ(QuillmereApiException(QStringLiteral("Network error")).toString(),
              QStringLiteral("QuillmereApiException(null): Network error"));
}

TEST(QuillmereApiException, StringifiesDetails) {
    // A default QJsonValue is already null, so this line and the next reach the same value through
    // two constructors. Null gives no text at all, not the word "null".
    EXPECT_FALSE(QuillmereApiException::stringifyDetailsField(QJsonValue()));
    EXPECT_FALSE(QuillmereApiException::stringifyDetailsField(QJsonValue(QJsonValue::Null)));
    EXPECT_EQ(QuillmereApiException::stringifyDetailsField(QStringLiteral("t")), QStringLiteral("t"));
    // Arrays become compact JSON without spaces, while the plain string above comes back without
    // quotes.
    EXPECT_EQ(QuillmereApiException::stringifyDetailsField(QJsonArray{1, QStringLiteral("a")}),
              QStringLiteral(R"([1,"a"])"));
    EXPECT_EQ(QuillmereApiException::stringifyDetailsField(true), QStringLiteral("true"));
}

TEST(MobileApiException, NotFoundTextForm) {
    const MobileApiNotFoundException e;
    EXPECT_EQ(e.statusCode(), 404);
    EXPECT_EQ(e.toString(), QStringLiteral("MobileApiException(404): Resource not found"));
}

} // namespace
