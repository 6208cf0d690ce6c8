// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"

#include "platform/share_intent/share_intent_service.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"
#include "core/utils/content_hash_generator.h"
#include "data/repositories/link_repository_impl.h"
#include "domain/entities/user_entity.h"
#include "intake_support.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using intaketest::FakeShareSource;
using intaketest::record;
using intaketest::urlRecord;
using qmtest::runTask;
using Type = qm::SharedMediaRecord::Type;

const QString kWorkspace = QStringLiteral("ws-capture");

// A real database file, the media folders in the test's temporary root, and a service over them.
class ShareIntentServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = qmtest::tempRoot();
        docs = root + QStringLiteral("/docs");
        QDir().mkpath(docs);
        // Shared originals live apart from `docs`, so storedFiles() counts only the copies the
        // service made.
        QDir().mkpath(root + QStringLiteral("/in"));
        const QString path = root + QStringLiteral("/quillmere.db");
        db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        runTask(db->open());
        links = std::make_unique<qm::LinkRepositoryImpl>(
            qm::LinkRepositoryImpl::Collaborators{db->linksDao(), db->tagsDao(), clock});
    }
    void TearDown() override {
        // The service goes first because it works on the repository and database. Closing is a
        // task, so it is run to its end before the members are destroyed.
        service.reset();
        runTask(db->close());
    }

    // Builds the service over the fake source unless a test brings its own. The callbacks read
    // `prefill` and `fetchedTitle` through the fixture when they are called, so a test can change
    // them between shares without a new service.
    void makeService(std::unique_ptr<qm::ShareIntentSource> source = {}) {
        if (!source)
            source = std::make_unique<FakeShareSource>(sourceState);
        qm::ShareIntentService::Callbacks callbacks;
        callbacks.currentUserId = [] { return qm::kGuestUserId; };
        callbacks.resolveWorkspaceId = [] { return kWorkspace; };
        callbacks.prefersPrefillDialog = [this] { return prefill; };
        // Only images start out private, which lets the tests see that the flag follows the type
        // of the content: false for a link, true for a picture.
        callbacks.initialIsPrivateFor = [](const QString& type) { return type == QLatin1String("image"); };
        callbacks.fetchPageTitle = [this](QString) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> title = fetchedTitle;
            co_return title;
        };
        service = std::make_unique<qm::ShareIntentService>(
            *links, qm::LocalFileService([this] { return docs; }), std::move(source), callbacks, clock);
        QObject::connect(service.get(), &qm::ShareIntentService::result,
                         [this](const qm::ShareProcessingResult& r) { results.push_back(r); });
    }

    // Runs one record through the service and returns its outcome, holding the service to exactly
    // one result per record. It uses EXPECT because fatal assertions need a void function, and
    // answers ShareEmpty when nothing came, so back() is not called on an empty vector.
    qm::ShareProcessingResult process(qm::SharedMediaRecord r) {
        const size_t before = results.size();
        runTask(service->processSharedFile(std::move(r)));
        EXPECT_EQ(results.size(), before + 1);
        return results.empty() ? qm::ShareProcessingResult(qm::ShareEmpty{}) : results.back();
    }

    QString inputFile(const QString& name, qint64 size) {
        const QString path = root + QStringLiteral("/in/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Puts the name into the content so that files of different names get different hashes,
        // then sets the length: growing adds zero bytes, shrinking cuts. `holiday_2023.jpg` at 64
        // bytes is 26 bytes of text and 38 zeros, while at 10 bytes just the prefix is left and
        // the name no longer counts.
        file.write(QByteArray("quillmere ") + name.toUtf8());
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    QStringList storedFiles(const QString& folder) const {
        return QDir(docs + QLatin1Char('/') + folder).entryList(QDir::Files);
    }

    // The lookup is bound to the guest user and kWorkspace, so finding a row also shows that it
    // was stored under both.
    std::optional<qm::LinkEntry> storedByHash(const QString& hash) {
        return runTask(db->linksDao().findByContentHash(hash, qm::kGuestUserId, kWorkspace));
    }

    intaketest::LogCapture log;
    qmtest::FakeClock clock;
    QString root;
    QString docs;
    std::unique_ptr<qm::AppDatabase> db;
    std::unique_ptr<qm::LinkRepositoryImpl> links;
    std::shared_ptr<FakeShareSource::State> sourceState = std::make_shared<FakeShareSource::State>();
    std::unique_ptr<qm::ShareIntentService> service;
    std::vector<qm::ShareProcessingResult> results;
    bool prefill = false;
    // What the page-title fetch answers.
    std::optional<QString> fetchedTitle;
};

// The URL is stored as it was shared, but the hash ignores the tracking parameter and the letter
// case of the host. The second URL differs from the first in both and still finds its row.
TEST_F(ShareIntentServiceTest, DirectAddStoresTheUrlWithItsHashThenReportsTheDuplicate) {
    makeService();
    const QString url = QStringLiteral("https://example.com/article?utm_source=x");
    const auto saved = process(urlRecord(url));
    ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(saved));
    // No page title was fetched, so the host takes its place.
    EXPECT_EQ(std::get<qm::ShareSaved>(saved).title, QStringLiteral("example.com"));
    const auto row = storedByHash(*qm::ContentHashGenerator::hashUrl(url));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->url, url);
    EXPECT_EQ(row->sourceType, QStringLiteral("share_intent"));
    EXPECT_EQ(row->workspaceId, kWorkspace);
    EXPECT_FALSE(row->isPrivate);

    const auto again = process(urlRecord(QStringLiteral("https://EXAMPLE.com/article")));
    ASSERT_TRUE(std::holds_alternative<qm::ShareDuplicate>(again));
    EXPECT_EQ(std::get<qm::ShareDuplicate>(again).existingId, row->id);
    EXPECT_EQ(std::get<qm::ShareDuplicate>(again).url, QStringLiteral("https://EXAMPLE.com/article"));
}

TEST_F(ShareIntentServiceTest, TextIsStoredWithoutHashAndNeverADuplicate) {
    makeService();
    // Equal texts are both saved: without a hash there is nothing to match them by.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::holds_alternative<qm::ShareSaved>(
            process(record(Type::text, QStringLiteral("  a   shared\nnote  ")))));
    // Only the ends are trimmed. Of the 19 characters 2 go at each side, and the 15 left are 1 + 3
    // + 6 + 1 + 4, so the whitespace between the words still counts.
    EXPECT_TRUE(log.contains(QStringLiteral("Built description (15 chars)")));
}

TEST_F(ShareIntentServiceTest, PrefillChecksDuplicatesAndCopiesFilesFirst) {
    prefill = true;
    makeService();
    const auto open = process(urlRecord(QStringLiteral("https://new.example/x")));
    ASSERT_TRUE(std::holds_alternative<qm::ShareOpenPrefillDialog>(open));
    EXPECT_EQ(std::get<qm::ShareOpenPrefillDialog>(open).title, QStringLiteral("new.example"));
    EXPECT_FALSE(std::get<qm::ShareOpenPrefillDialog>(open).sourceType.has_value());

    const QString pdf = inputFile(QStringLiteral("My Report.pdf"), 100);
    const auto doc = process(record(Type::file, pdf));
    ASSERT_TRUE(std::holds_alternative<qm::ShareOpenPrefillDialog>(doc));
    const auto& dialog = std::get<qm::ShareOpenPrefillDialog>(doc);
    EXPECT_EQ(dialog.sourceType, QStringLiteral("document_pdf"));
    EXPECT_EQ(dialog.title, QStringLiteral("My Report.pdf"));
    ASSERT_TRUE(dialog.localPath.has_value());
    // The path is relative to `docs`, and the copy exists before the dialog is answered.
    EXPECT_TRUE(QFile::exists(docs + QLatin1Char('/') + *dialog.localPath));

    prefill = false;
    // The dialog stored no row, so the same file is still new here and is copied a second time.
    ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(process(record(Type::file, pdf))));
    prefill = true;
    // Now a row exists, and the duplicate is found before copying and before the dialog: the
    // folder holds one copy from the first dialog and one from the save.
    const auto duplicate = process(record(Type::file, pdf));
    ASSERT_TRUE(std::holds_alternative<qm::ShareDuplicate>(duplicate));
    EXPECT_EQ(storedFiles(QStringLiteral("documents")).size(), 2) << "the duplicate is not copied";
}

TEST_F(ShareIntentServiceTest, ASharedFileKeepsTheNameItWasSharedUnder) {
    prefill = true;
    makeService();
    const QString pdf = inputFile(QStringLiteral("Lease 2026 (signed).pdf"), 100);
    const auto doc = process(record(Type::file, pdf));
    ASSERT_TRUE(std::holds_alternative<qm::ShareOpenPrefillDialog>(doc));
    const auto& dialog = std::get<qm::ShareOpenPrefillDialog>(doc);
    ASSERT_TRUE(dialog.localPath.has_value());
    EXPECT_FALSE(dialog.localPath->contains(QStringLiteral("Lease"))) << "the copy has a generated name";
    EXPECT_EQ(dialog.fileName, QStringLiteral("Lease 2026 (signed).pdf"));

    prefill = false;
    const QString image = inputFile(QStringLiteral("IMG_2041.JPG"), 100);
    ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(process(record(Type::image, image))));
    ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(process(urlRecord(QStringLiteral("https://plain.example/")))));
    // IFNULL makes a missing name visible as `-`. Sorting puts `image` before `share_intent`, so
    // row 0 is the picture and row 1 the link; the PDF is absent because it only reached the
    // dialog.
    const qm::SqlResult rows = runTask(db->select(
        QStringLiteral("SELECT source_type, IFNULL(original_file_name, '-') FROM links ORDER BY source_type"), {}));
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 0)), QStringLiteral("image"));
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 1)), QStringLiteral("IMG_2041.JPG"));
    EXPECT_EQ(qm::sqlValueText(rows.at(1, 1)), QStringLiteral("-")) << "a link has no file name";
}

// The limits are inclusive, and the file's ending picks which one applies: the records are all of
// type file, yet the PDFs are measured against kDocumentMaxBytes and the PNGs against
// kOtherMaxBytes.
TEST_F(ShareIntentServiceTest, FilesAtTheirLimitPassAndOneByteMoreIsTooLarge) {
    makeService();
    const struct {
        QString name;
        qint64 size;
        bool tooLarge;
    } cases[] = {
        {QStringLiteral("at.pdf"), qm::ShareIntentService::kDocumentMaxBytes, false},
        {QStringLiteral("over.pdf"), qm::ShareIntentService::kDocumentMaxBytes + 1, true},
        {QStringLiteral("at.png"), qm::ShareIntentService::kOtherMaxBytes, false},
        {QStringLiteral("over.png"), qm::ShareIntentService::kOtherMaxBytes + 1, true},
    };
    for (const auto& c : cases) {
        const auto result = process(record(Type::file, inputFile(c.name, c.size)));
        if (c.tooLarge) {
            ASSERT_TRUE(std::holds_alternative<qm::ShareTooLarge>(result)) << c.name.toStdString();
            EXPECT_EQ(std::get<qm::ShareTooLarge>(result).bytes, c.size);
        } else {
            EXPECT_TRUE(std::holds_alternative<qm::ShareSaved>(result)) << c.name.toStdString();
        }
    }
    // Four files went in and two copies remain, one per folder: a file over its limit leaves
    // nothing behind.
    EXPECT_EQ(storedFiles(QStringLiteral("documents")).size(), 1);
    EXPECT_EQ(storedFiles(QStringLiteral("media")).size(), 1);
}

TEST_F(ShareIntentServiceTest, MissingOrUnreadableSourceGivesAnErrorAndStoresNothing) {
    makeService();
    const QString locked = inputFile(QStringLiteral("locked.png"), 10);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Some accounts, such as root on Unix, can open a file that grants no permissions. This is
    // tried out here, and the loop skips the locked case when it would prove nothing.
    const bool canReadAnything = QFile(locked).open(QIODevice::ReadOnly);
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {root + QStringLiteral("/in/gone.pdf"), QStringLiteral("Could not save shared document")},
        {root + QStringLiteral("/in/gone.jpg"), QStringLiteral("Could not process shared content")},
        {locked, QStringLiteral("Could not process shared content")},
    };
    for (const auto& c : cases) {
        if (c.path == locked && canReadAnything)
            continue;
        const auto result = process(record(Type::file, c.path));
        ASSERT_TRUE(std::holds_alternative<qm::ShareError>(result)) << c.path.toStdString();
        EXPECT_EQ(std::get<qm::ShareError>(result).message, c.message);
    }
    EXPECT_EQ(runTask(db->linksDao().getTotalEntryCount(qm::kGuestUserId)), 0);
    EXPECT_TRUE(storedFiles(QStringLiteral("media")).isEmpty());
}

TEST_F(ShareIntentServiceTest, DuplicateImageCopyIsRemovedAndTitleComesFromTheName) {
    makeService();
    const QString image = inputFile(QStringLiteral("holiday_2023.jpg"), 64);
    const auto saved = process(record(Type::image, image));
    ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(saved));
    // The label is the word before the number, capitalised, followed by the local time. The fake
    // clock stands still between the save and this line, so the minute cannot change.
    EXPECT_EQ(std::get<qm::ShareSaved>(saved).title,
              QStringLiteral("Holiday ") +
                  clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Sent as a file this time, and still a duplicate: the match rests on the bytes, not on the
    // record's type.
    EXPECT_TRUE(std::holds_alternative<qm::ShareDuplicate>(process(record(Type::file, image))));
    EXPECT_EQ(storedFiles(QStringLiteral("media")).size(), 1);
    const auto row = storedByHash(*qm::ContentHashGenerator::hashFileBlocking(image));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->sourceType, QStringLiteral("image"));
    EXPECT_TRUE(row->isPrivate);
}

// `holiday_2023` drops its number and gains a capital, while the short stems `ab_1` and `x` fall
// back to the general label. The WhatsApp match ignores letter case.
TEST(ShareIntentServiceLabels, ImageSourceLabels) {
    const struct {
        const char* name;
        const char* label;
    } cases[] = {{"/p/holiday_2023.jpg", "Holiday"},
                 {"/p/ab_1.jpg", "Shared image"},
                 {"/p/From WHATSAPP.jpg", "WhatsApp"},
                 {"/p/IMG_0001.HEIC", "Photo"},
                 {"/p/x.png", "Shared image"}};
    for (const auto& c : cases)
        EXPECT_EQ(qm::ShareIntentService::sourceLabelFromFilename(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.label));
}

TEST_F(ShareIntentServiceTest, SaveFromPrefillStoresTheHostAsTitle) {
    makeService();
    runTask(service->saveFromPrefill({QStringLiteral("  "), kWorkspace, false, QStringLiteral("clipboard")}));
    ASSERT_TRUE(std::holds_alternative<qm::ShareError>(results.back()));
    runTask(service->saveFromPrefill(
        {QStringLiteral("https://clip.example/p"), kWorkspace, true, QStringLiteral("clipboard_offer")}));
    ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(results.back()));
    const auto row =
        storedByHash(*qm::ContentHashGenerator::hashUrl(QStringLiteral("https://clip.example/p")));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->title, QStringLiteral("clip.example"));
    // Stored as `clipboard` though the request said `clipboard_offer`: the two ways in share one
    // source type.
    EXPECT_EQ(row->sourceType, QStringLiteral("clipboard"));
    // The flag comes from the request, not from initialIsPrivateFor, which would answer false
    // here.
    EXPECT_TRUE(row->isPrivate);
}

TEST_F(ShareIntentServiceTest, SaveFromPrefillStoresTheFetchedTitleAndLeavesItsTextIntact) {
    makeService();
    // A title on the heap, shared with this test: a save that lets go of it once too often frees it early.
    fetchedTitle = QStringLiteral("Fetched ") + QStringLiteral("page title");
    for (int round = 0; round < 3; ++round) {
        // Each round uses a new URL, ending in 0, 1 and 2, since a repeated one would be a
        // duplicate and save no title.
        const QString url = QStringLiteral("https://clip.example/p") + QString::number(round);
        runTask(service->saveFromPrefill({url, kWorkspace, false, QStringLiteral("clipboard")}));
        ASSERT_TRUE(std::holds_alternative<qm::ShareSaved>(results.back()));
        const auto row = storedByHash(*qm::ContentHashGenerator::hashUrl(url));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->title, QStringLiteral("Fetched page title"));
    }
    EXPECT_EQ(fetchedTitle, QStringLiteral("Fetched page title"));
}

// The host side of the share channels: answers the method channel and sends events to the listener.
class HostSide final : public qm::StreamHandler {
public:
    // Registers on both channels, so it has to exist before the service starts listening. Each
    // method call is answered with success, and only resets are counted.
    explicit HostSide(qm::ChannelRegistry& messenger) : m_messenger(messenger) {
        m_messenger.methodChannel(qm::shareMethodChannelName())
            ->setHandler([this](const QString& method, const QVariant&, qm::MethodResultCallback reply) {
                if (method == QLatin1String(qm::kResetMethod))
                    ++resets;
                reply(qm::MethodResult::success());
            });
        m_messenger.eventChannel(qm::shareEventChannelName())->setStreamHandler(this);
    }
    // The channel was handed a plain pointer to this object, so it is taken back before the object
    // goes.
    ~HostSide() override { m_messenger.eventChannel(qm::shareEventChannelName())->setStreamHandler(nullptr); }
    // The sink arrives when the listener subscribes, so send() has somewhere to deliver only
    // between onListen and onCancel.
    void onListen(const QVariant&, qm::EventSink sink) override { m_sink = sink; }
    void onCancel(const QVariant&) override { m_sink = {}; }
    void send(const QString& json) { m_sink.success(json); }

    int resets = 0;

private:
    qm::ChannelRegistry& m_messenger;
    qm::EventSink m_sink;
};

// Builds the payload as the host sends it, an array with one object. Going through QJsonDocument
// escapes the URL where needed.
QString mediaJson(const QString& url) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("path"), url}, {QStringLiteral("type"), "url"}}})
            .toJson(QJsonDocument::Compact));
}

TEST_F(ShareIntentServiceTest, EndToEndFromTheChannelToAStoredLinkAndBackAsADuplicate) {
    qm::ChannelRegistry messenger;
    HostSide host(messenger);
    makeService(std::make_unique<qm::ChannelShareIntentSource>(messenger));
    service->initialize();
    clock.advance(2s);

    const QString url = QStringLiteral("https://shared.example/story");
    host.send(mediaJson(url));
    // Processing goes on in the event loop, so the test waits for the result; the size check after
    // it shows that one event gave one result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<qm::ShareSaved>(results[0]));
    const auto row = storedByHash(*qm::ContentHashGenerator::hashUrl(url));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->workspaceId, kWorkspace);
    EXPECT_GE(host.resets, 1);

    // Past the 3 s re-delivery window. Without this step the listener would ignore the repeated
    // URL, and no duplicate would be reported.
    clock.advance(4s);
    host.send(mediaJson(url));
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() >= 2; }));
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<qm::ShareDuplicate>(results[1]));
    EXPECT_EQ(std::get<qm::ShareDuplicate>(results[1]).existingId, row->id);
    EXPECT_EQ(runTask(db->linksDao().getTotalEntryCount(qm::kGuestUserId)), 1);
    // The service is a fixture member and outlives the local messenger and host, so it must let go
    // of them here.
    service->dispose();
}

} // namespace
