// The answer readers inside the mobile API client's methods, fed malformed answers by a loopback server:
// each call returns, or fails with MalformedDataException, or with the outcome its method documents for an
// answer that holds no record (MobileApiNotFoundException) or pages that break the paging rules
// (NetworkException). Never a programming error, a crash or a sanitizer report.

#include "json_mutations.h"
#include "wire_decoder_table.h"
#include "wire_samples.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_devices_page.h"
#include "core/models/mobile_global_categories_page.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_link_record.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_link_user_state_batch_response.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/models/mobile_sync_conflicts_page.h"
#include "core/models/mobile_tag_record.h"
#include "core/network/mobile_account_records.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_links_import_response.h"
#include "core/network/mobile_media_record.h"
#include "core/network/mobile_paged_rows.h"
#include "core/network/mobile_signed_url.h"
#include "core/network/mobile_sync_delta_models.h"
#include "core/network/mobile_team_records.h"
#include "core/services/device_resolve_response.h"
#include "core/utils/ordered_json_object.h"

#include "network/loopback_server.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qm;
using namespace qmtest;

namespace {

using Call = std::function<QCoro::Task<void>(MobileApiClient&)>;

// One client method under test: the parts test serves answer, and damaged copies of it, to call,
// while the coverage test compares method with the names it reads from the client's header.
struct ClientRow {
    QString method;
    // A valid body for the method and the seed of its malformed ones. Mutations are made at the
    // paths found in it, so an optional field that the sample leaves out is not tried with wrong
    // types.
    QJsonValue answer;
    Call call;
};

// Gives methods with different result types one signature, so that they fit in Call. The task is
// taken by value and moved into the co_await, so this coroutine owns it until it ends, and an
// exception thrown by the method passes on to whoever awaits the result.
template <typename Task> QCoro::Task<void> discard(Task task) {
    (void)co_await std::move(task);
}

QJsonObject object(const char* text) {
    return sampleJson(text).toObject();
}

QJsonObject data(const QJsonValue& value) {
    return QJsonObject{{"data", value}};
}

// One element is enough, because keyPaths looks into the first element of an array and no further:
// {"data": [item]} yields .data, .data[0] and then the keys of the item.
QJsonObject dataList(const char* item) {
    return data(QJsonArray{object(item)});
}

const char* kTime = "2024-05-01T08:30:00.000Z";

// A last page: has_more is false and next_cursor is null. The loopback server gives the same body
// to each request of a call, so after a mutation that claims more pages, a request for the next
// one gets the same page again.
QJsonObject linksPage() {
    return QJsonObject{
        {"data", QJsonArray{object(samples::kLink)}},
        {"meta", QJsonObject{{"count", 1}, {"has_more", false}, {"next_cursor", QJsonValue::Null}}},
        {"server_time", kTime}};
}

QJsonObject tagsPage() {
    return QJsonObject{
        {"data", QJsonArray{object(samples::kTag)}},
        {"meta", QJsonObject{{"count", 1}, {"has_more", false}, {"next_cursor", QJsonValue::Null}}},
        {"server_time", kTime}};
}

// Path of a small file for the upload row. The static directory lasts until the process ends, so
// the file is written on the first call and reused by the later upload cases.
QString uploadFile() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.pdf"));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.4 fuzz");
    }
    return path;
}

// The table behind both tests, built once on the first call. The parts test picks rows by index,
// so inserting a row moves the later ones to other parts.
const QList<ClientRow>& clientRows() {
    // 2024-05-01T07:53:20Z, which is 36 minutes and 40 seconds before kTime. The rows capture it
    // by value, because their lambdas outlive this call.
    const QDateTime since = QDateTime::fromSecsSinceEpoch(1714550000, Qt::UTC);
    static const QList<ClientRow> rows = {
        {"getMediaSignedUrl", data(object(samples::kSignedUrl)),
         [](MobileApiClient& c) { return discard(c.getMediaSignedUrl(QStringLiteral("w1/l1/f.pdf"))); }},
        {"uploadMedia", data(object(samples::kMedia)),
         [](MobileApiClient& c) {
             return discard(c.uploadMedia(uploadFile(), QStringLiteral("f.pdf"), QStringLiteral("l1"), {}));
         }},
        {"copyLink", data(object(samples::kLink)),
         [](MobileApiClient& c) {
             return discard(c.copyLink(QStringLiteral("l1"), QStringLiteral("w2"), true, {}));
         }},
        {"moveLink", data(QJsonArray{object(samples::kLink)}),
         [](MobileApiClient& c) {
             return discard(c.moveLink(QStringLiteral("l1"), QStringLiteral("w2"), false, {}));
         }},
        {"postLinkTranslation", object(R"({"status": "done", "title": "T", "summary": "S", "locale": "de"})"),
         [](MobileApiClient& c) {
             return discard(c.postLinkTranslation(QStringLiteral("l1"), QStringLiteral("de")));
         }},
        {"postLinkSpeech",
         object(R"({"audio_url": "https://example.com/a.mp3", "expires_at": "2024-05-01T08:30:00.000Z"})"),
         [](MobileApiClient& c) {
             return discard(
                 c.postLinkSpeech(QStringLiteral("l1"), QStringLiteral("de"), QStringLiteral("summary"), {}));
         }},
        {"postPairingVerify", data(object(R"({"device_name": "Laptop"})")),
         [](MobileApiClient& c) {
             return discard(c.postPairingVerify(QStringLiteral("p1"), QStringLiteral("123456")));
         }},
        {"postLinksImport", object(samples::kImport),
         [](MobileApiClient& c) {
             return discard(c.postLinksImport(std::nullopt, std::nullopt,
                                              QStringLiteral("https://example.com/x"), false));
         }},
        {"listTeams", dataList(samples::kTeam), [](MobileApiClient& c) { return discard(c.listTeams()); }},
        {"createTeam", data(object(samples::kTeam)),
         [](MobileApiClient& c) { return discard(c.createTeam(QStringLiteral("Team"))); }},
        {"dissolveTeam", object(samples::kDissolve),
         [](MobileApiClient& c) { return discard(c.dissolveTeam(QStringLiteral("team1"))); }},
        {"listTeamMembers", dataList(samples::kMember),
         [](MobileApiClient& c) { return discard(c.listTeamMembers(QStringLiteral("team1"))); }},
        {"listTeamInvites", dataList(samples::kInvite),
         [](MobileApiClient& c) { return discard(c.listTeamInvites(QStringLiteral("team1"))); }},
        {"createTeamInvite", object(samples::kCreatedInvite),
         [](MobileApiClient& c) {
             return discard(c.createTeamInvite(QStringLiteral("team1"), QStringLiteral("member")));
         }},
        {"previewInvite", object(samples::kInvitePreview),
         [](MobileApiClient& c) { return discard(c.previewInvite(QStringLiteral("tok"))); }},
        {"acceptInvite", object(samples::kAcceptedInvite),
         [](MobileApiClient& c) { return discard(c.acceptInvite(QStringLiteral("tok"))); }},
        {"createMergeTicket", object(samples::kTicket),
         [](MobileApiClient& c) { return discard(c.createMergeTicket(QStringLiteral("google"))); }},
        {"executeMergeTicket", object(samples::kMergeResult),
         [](MobileApiClient& c) { return discard(c.executeMergeTicket(QStringLiteral("tk1"))); }},
        {"updateProfile", data(object(samples::kProfile)),
         [](MobileApiClient& c) {
             return discard(
                 c.updateProfile(QJsonObject{{QStringLiteral("display_name"), QStringLiteral("Ana")}}));
         }},
        {"getStorageUsage", data(object(samples::kStorage)),
         [](MobileApiClient& c) { return discard(c.getStorageUsage()); }},
        {"getSettings", data(object(samples::kSettings)),
         [](MobileApiClient& c) { return discard(c.getSettings()); }},
        {"upsertSettings", data(object(samples::kSettings)),
         [](MobileApiClient& c) { return discard(c.upsertSettings(object(samples::kSettings))); }},
        {"getLinksUpdatedAfter", linksPage(),
         [since](MobileApiClient& c) {
             return discard(c.getLinksUpdatedAfter(since, QStringLiteral("w1")));
         }},
        {"getLinks", linksPage(),
         [](MobileApiClient& c) { return discard(c.getLinks(QStringLiteral("w1"))); }},
        {"countLinksUpdatedAfterCapped", linksPage(),
         [since](MobileApiClient& c) {
             return discard(c.countLinksUpdatedAfterCapped(since, QStringLiteral("w1")));
         }},
        {"getLinkById", dataList(samples::kLink),
         [](MobileApiClient& c) { return discard(c.getLinkById(QStringLiteral("l1"))); }},
        {"getLinkStatus", data(object(samples::kLinkStatus)),
         [](MobileApiClient& c) { return discard(c.getLinkStatus(QStringLiteral("l1"))); }},
        {"getDeletedLinkIds", dataList(R"({"id": "l2"})"),
         [](MobileApiClient& c) { return discard(c.getDeletedLinkIds(QStringLiteral("w1"))); }},
        {"batchUpsertLinks", object(R"({"data": {"upserted": 1,
                             "content_hash_collisions": [{"dropped_id": "l2", "existing_id": "l1"}]}})"),
         [](MobileApiClient& c) { return discard(c.batchUpsertLinks({}, QStringLiteral("w1"))); }},
        {"batchSoftDeleteLinks", object(R"({"requested": 1, "soft_deleted": 1})"),
         [](MobileApiClient& c) {
             return discard(c.batchSoftDeleteLinks({QStringLiteral("l1")}, QStringLiteral("w1")));
         }},
        {"getTagsUpdatedAfter", tagsPage(),
         [since](MobileApiClient& c) { return discard(c.getTagsUpdatedAfter(since, QStringLiteral("w1"))); }},
        {"getTags", tagsPage(), [](MobileApiClient& c) { return discard(c.getTags(QStringLiteral("w1"))); }},
        {"getDeletedTagIds", dataList(R"({"id": "t2"})"),
         [](MobileApiClient& c) { return discard(c.getDeletedTagIds(QStringLiteral("w1"))); }},
        {"batchUpsertTags", object(R"({"upserted": 1})"),
         [](MobileApiClient& c) { return discard(c.batchUpsertTags({}, QStringLiteral("w1"))); }},
        {"batchSoftDeleteTags", object(R"({"requested": 1, "soft_deleted": 1})"),
         [](MobileApiClient& c) {
             return discard(c.batchSoftDeleteTags({QStringLiteral("t1")}, QStringLiteral("w1")));
         }},
        {"getGlobalCategories", dataList(samples::kGlobalCategory),
         [](MobileApiClient& c) { return discard(c.getGlobalCategories(QStringLiteral("de"))); }},
        {"getLinkUserStateUpdatedAfter",
         QJsonObject{{"records", QJsonArray{object(samples::kUserState)}}, {"server_time", kTime}},
         [since](MobileApiClient& c) {
             return discard(c.getLinkUserStateUpdatedAfter(since, QStringLiteral("w1")));
         }},
        {"batchUpsertLinkUserState", object(R"({"upserted": 1})"),
         [](MobileApiClient& c) { return discard(c.batchUpsertLinkUserState({}, QStringLiteral("w1"))); }},
        {"getDevices", dataList(samples::kDevice),
         [](MobileApiClient& c) { return discard(c.getDevices()); }},
        {"upsertDevice", data(object(samples::kDevice)),
         [](MobileApiClient& c) {
             return discard(c.upsertDevice(OrderedJsonObject(object(samples::kDevice))));
         }},
        // The team list and the first row of a list answer the same body here: ids come from both.
        {"probePersonalWorkspaceId", dataList(R"({"id": "team1", "workspace_id": "w1"})"),
         [](MobileApiClient& c) { return discard(c.probePersonalWorkspaceId()); }},
        {"getSyncDelta",
         QJsonObject{{"links", QJsonArray{object(samples::kLink)}},
                     {"deleted", QJsonObject{{"links", QJsonArray{"l2"}}}},
                     {"truncated", QJsonObject{{"links", false}}},
                     {"server_time", kTime}},
         [since](MobileApiClient& c) { return discard(c.getSyncDelta(since, QStringLiteral("w1"))); }},
        {"getUnresolvedConflicts",
         QJsonObject{{"data", QJsonArray{object(samples::kConflict)}}, {"meta", QJsonObject{{"count", 1}}}},
         [](MobileApiClient& c) { return discard(c.getUnresolvedConflicts()); }},
        {"resolveConflict", data(object(samples::kConflict)),
         [](MobileApiClient& c) {
             return discard(c.resolveConflict(QStringLiteral("k1"), QStringLiteral("local_wins")));
         }},
        {"postDevicesResolve", object(samples::kDeviceResolve),
         [](MobileApiClient& c) {
             // A free function that takes the client, while the header scan reads the class body.
             // The scan does not ask for a row on this function's account, so its coverage depends
             // on the row staying here.
             return discard(postDevicesResolve(c, QStringLiteral("Laptop"), {}, QStringLiteral("macos")));
         }},
    };
    return rows;
}

// The public methods of MobileApiClient that return something read from an answer.
QSet<QString> answerReadingMethods() {
    // Read from the source tree at run time, relative to the test data directory, so the tree has
    // to be present where the test runs. An unreadable file gives an empty set, which the size
    // check in the coverage test turns into a failure.
    QFile header(QStringLiteral(QM_TEST_DATA_DIR "/../../src/core/network/mobile_api_client.h"));
    if (!header.open(QIODevice::ReadOnly))
        return {};
    // Captures the task's result type and the method name. When the result type is itself a
    // template, such as a list of records, the greedy first group still runs on to the task's own
    // closing bracket. Lines are matched singly, so a declaration has to keep its type and name on
    // one line to be found.
    static const QRegularExpression method(QStringLiteral(R"(QCoro::Task<(.+)>\s+(\w+)\()"));
    QSet<QString> names;
    bool inClass = false;
    // Starts false because members of a class are private until an access label says otherwise.
    bool isPublic = false;
    for (const QString& line : QString::fromUtf8(header.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("class MobileApiClient")))
            inClass = true;
        if (!inClass)
            continue;
        const QString trimmed = line.trimmed();
        if (trimmed == QStringLiteral("public:"))
            isPublic = true;
        else if (trimmed == QStringLiteral("private:") || trimmed == QStringLiteral("protected:"))
            isPublic = false;
        // Tests the untrimmed line, so the indented closing of a nested type does not end the
        // scan, while a closing at column zero does.
        if (line.startsWith(QStringLiteral("};")))
            break;
        const auto match = method.match(line);
        if (isPublic && match.hasMatch() && match.captured(1) != QStringLiteral("void") &&
            match.captured(1) != QStringLiteral("HttpResponse"))
            names.insert(match.captured(2));
    }
    return names;
}

// Runs one client against a loopback server whose answer is chosen per call. GoogleTest builds a
// new fixture for each test, so each has its own server and client, which its cases share.
class ClientAnswerFuzz : public ::testing::Test {
protected:
    void SetUp() override {
        // Reads current when a request arrives, not when the handler is set, so outcome can change
        // the answer without touching the server. What the request asks for is ignored.
        server.setHandler([this](const LoopbackServer::Request&) {
            return LoopbackServer::Reply::json(
                QJsonDocument::fromVariant(current.toVariant()).toJson(QJsonDocument::Compact));
        });
        MobileApiClient::Options options;
        options.receiveTimeout = std::chrono::seconds(20);
        client = std::make_unique<MobileApiClient>(server.baseUrl(), nullptr, nullptr, options);
    }

    // Empty when the call ended as it may; else what went wrong.
    QString outcome(const ClientRow& row, const QJsonValue& answer) {
        // Has to come before the call, as the handler reads it for each request. A method that
        // sends several requests gets this same body for all of them.
        current = answer;
        // The first handler that fits wins, so the specific types stand before std::exception,
        // which would otherwise take those derived from it and report a permitted outcome as a
        // failure.
        try {
            runTask(row.call(*client));
            return {};
        } catch (const MalformedDataException&) {
            return {};
        } catch (const MobileApiNotFoundException&) {
            return {};
        } catch (const NetworkException& e) {
            // The paging rules' own failure; any other network failure is not what a fuzz case should cause.
            return e.message().contains(QStringLiteral("(limit=")) ? QString() : e.toString();
        } catch (const std::exception& e) {
            // The name is that of the dynamic type, since the exception is caught by reference.
            // Its form depends on the compiler: with GCC, std::out_of_range appears as
            // St12out_of_range.
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(typeid(e).name()),
                                                 QString::fromUtf8(e.what()));
        } catch (...) {
            return QStringLiteral("a non-exception");
        }
    }

    LoopbackServer server;
    std::unique_ptr<MobileApiClient> client;
    QJsonValue current;
};

} // namespace

TEST_F(ClientAnswerFuzz, EveryAnswerReadingMethodHasARow) {
    QSet<QString> covered;
    for (const ClientRow& row : clientRows())
        covered.insert(row.method);
    const QSet<QString> declared = answerReadingMethods();
    // Guards the loop below, which would pass with nothing checked if the header could not be read
    // or its layout no longer matched the scan. At least 31 methods must be found.
    ASSERT_GT(declared.size(), 30);
    for (const QString& name : declared)
        EXPECT_TRUE(covered.contains(name))
            << "MobileApiClient::" << name.toStdString() << " reads an answer but has no fuzz row";
    std::cout << "[ fuzz     ] " << clientRows().size() << " client answer readers" << std::endl;
}

// The client's methods in eight parts, a case each: every eighth row from the part's number on.
constexpr int kParts = 8;

// Adds the int parameter in a class of its own, because GoogleTest does not allow TEST_F and
// TEST_P in one suite. The coverage test thus stays without a parameter and runs once.
class ClientAnswerFuzzParts : public ClientAnswerFuzz, public ::testing::WithParamInterface<int> {};

// For each row of its part, sends the valid answer, an empty object, and then each path of the
// answer with each of the nine replacements. The getDeletedTagIds answer {"data": [{"id": "t2"}]}
// has the three paths .data, .data[0] and .data[0].id, so it makes 2 + 3 * 9 = 29 cases.
TEST_P(ClientAnswerFuzzParts, MalformedAnswersFailAsData) {
    const QuietLog quiet;
    int cases = 0;
    int methods = 0;
    // With the 45 rows of the table, part 0 takes indexes 0, 8, 16, 24, 32 and 40, and part 5
    // takes 5, 13, 21, 29 and 37. The parts do not overlap and together reach each row once.
    for (qsizetype index = GetParam(); index < clientRows().size(); index += kParts) {
        const ClientRow& row = clientRows().at(index);
        ++methods;
        QString failure = outcome(row, row.answer);
        EXPECT_TRUE(failure.isEmpty())
            << row.method.toStdString() << " with its valid answer: " << failure.toStdString();
        // All keys are missing at once here, which the loop below does not reach for an answer
        // with several top-level keys, since it removes one at a time.
        failure = outcome(row, QJsonObject{});
        EXPECT_TRUE(failure.isEmpty()) << row.method.toStdString() << " {}: " << failure.toStdString();
        cases += 2;
        // Each mutation starts again from row.answer, which stays unchanged, so a case differs
        // from the valid answer in one place.
        for (const JsonPath& path : keyPaths(row.answer)) {
            for (const Replacement& replacement : replacements()) {
                failure = outcome(row, withValueAt(row.answer, path, replacement.value));
                EXPECT_TRUE(failure.isEmpty())
                    << row.method.toStdString() << " " << describe(path).toStdString() << " = "
                    << replacement.name << ": " << failure.toStdString();
                ++cases;
            }
        }
    }
    // A part that got no rows would otherwise pass without calling anything, which happens once
    // kParts exceeds the number of rows.
    ASSERT_GT(methods, 0) << "more parts than methods";
    std::cout << "[ fuzz     ] " << cases << " malformed answers over " << methods << " client methods" << std::endl;
}

// Range leaves out its end, giving 0 to 7. Both it and the stride of the loop come from kParts, so
// changing that number keeps every row covered.
INSTANTIATE_TEST_SUITE_P(Parts, ClientAnswerFuzzParts, ::testing::Range(0, kParts));
