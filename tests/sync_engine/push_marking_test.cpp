// A push the server may have taken without its answer reaching the device: a lost answer on every push
// path, a process killed while a push is on its way, and a relabel whose answer is lost. The edit made next
// must outrank the echo of what was sent, on the device and on the server.
#include "app_write_sync_fixture.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

class PushMarkingTest : public AppWriteSyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AppWriteSyncFixture::SetUp();
        useDelta(GetParam());
    }

    // Until the connection is dropped (and the faults cleared), the server takes every change of a link's
    // language, but its answer never comes back.
    QMetaObject::Connection loseLanguageAnswers() {
        api.setStickyFault(FakeApiBackend::key("POST", "/links/{id}/language"), FakeFault::status(503));
        return QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [this](const FakeLoggedRequest& request) {
            if (request.method != u"POST"_s || !request.path.endsWith(u"/language"_s))
                return;
            const QStringList parts = request.path.split(u'/');
            const QString id = parts.value(parts.size() - 2);
            QJsonObject row = api.link(id);
            if (row.isEmpty())
                return;
            row.insert("content_language", request.json().toObject().value("content_language"));
            row.insert("version", row.value("version").toInt(1) + 1);
            row.remove("updated_at");
            api.seedLink(row);
        });
    }

    // A relabel the server takes while its answer is lost.
    void relabelTakenWithoutAnswer(Installation& at, const QString& id, const QString& language) {
        const QMetaObject::Connection lost = loseLanguageAnswers();
        relabel(at, id, language);
        QObject::disconnect(lost);
        api.clearAllFaults();
        ASSERT_EQ(serverLink(id).value("content_language").toString(), language) << "the server did not take it";
    }

    void expectFavouriteAndTitleEverywhere(Installation& at, const QString& id, const QString& title) {
        EXPECT_TRUE(serverLink(id).value("is_favorite").toBool()) << "the favourite never reached the server";
        EXPECT_EQ(serverLink(id).value("title").toString(), title);
        const auto local = link(at, id);
        ASSERT_TRUE(local.has_value());
        EXPECT_TRUE(local->isFavorite()) << "the echo of the earlier push took the favourite back";
        EXPECT_EQ(local->title(), title);
        EXPECT_TRUE(local->syncedAt().has_value()) << "the favourite still waits after a run";
    }
};

// The ways a link reaches the server right away or in a run.
enum class PushPath { editor, run, fullRun };

const char* nameOf(PushPath path) {
    switch (path) {
    case PushPath::editor:
        return "the editor's push after a save";
    case PushPath::run:
        return "a sync run";
    case PushPath::fullRun:
        return "a full sync";
    }
    return "";
}

// A rename goes out and the server takes it, but the answer is lost: a favourite made next must not lose to
// the echo of the rename, whichever path sent it.
TEST_P(PushMarkingTest, AnEditAfterALostAnswerOutranksTheEchoOnEveryPushPath) {
    Installation& a = install(u"A"_s);
    for (const PushPath path : {PushPath::editor, PushPath::run, PushPath::fullRun}) {
        SCOPED_TRACE(nameOf(path));
        const QString id = save(a, u"Saved"_s);
        sync(a);
        tick(5);
        rename(a, id, u"Renamed"_s);
        {
            const QMetaObject::Connection lost = loseLinkPushAnswers();
            if (path == PushPath::editor)
                EXPECT_FALSE(push(a, id));
            else
                drive(a.device->engine->triggerSync(path == PushPath::fullRun));
            QObject::disconnect(lost);
            api.clearAllFaults();
        }
        ASSERT_EQ(serverLink(id).value("title").toString(), u"Renamed"_s) << "the server did not take the push";
        ASSERT_FALSE(link(a, id)->syncedAt().has_value()) << "an unanswered push looks confirmed";
        tick(5);
        favourite(a, id, true);
        tick(5);
        sync(a);
        expectFavouriteAndTitleEverywhere(a, id, u"Renamed"_s);
    }
}

// The process dies while a push is on its way (the server takes it; nothing of its answer is ever seen): the
// database as it stood at that moment, opened by a new installation object, must still know the row was
// sent, so the favourite made after the restart outranks the echo.
TEST_P(PushMarkingTest, AKillDuringAPushLeavesTheRowMarkedAsSent) {
    for (const PushPath path : {PushPath::editor, PushPath::run, PushPath::fullRun}) {
        SCOPED_TRACE(nameOf(path));
        const QString name = u"killed-%1"_s.arg(int(path));
        Installation& a = install(name);
        const QString id = save(a, u"Saved"_s);
        sync(a);
        tick(5);
        rename(a, id, u"Renamed before the kill"_s);
        QString root;
        const auto kill = onRequest(u"POST"_s, u"/links/batch"_s, [&] {
            if (root.isEmpty())
                root = snapshot(a);
        });
        if (path == PushPath::editor)
            push(a, id);
        else
            drive(a.device->engine->triggerSync(path == PushPath::fullRun));
        QObject::disconnect(kill);
        ASSERT_FALSE(root.isEmpty()) << "nothing was pushed";
        ASSERT_EQ(serverLink(id).value("title").toString(), u"Renamed before the kill"_s);

        // The restarted process; the one that was killed is never used again.
        Installation& restarted = install(name, root);
        ASSERT_FALSE(link(restarted, id)->syncedAt().has_value());
        tick(5);
        favourite(restarted, id, true);
        tick(5);
        sync(restarted);
        expectFavouriteAndTitleEverywhere(restarted, id, u"Renamed before the kill"_s);
    }
}

// The server takes a change of the link's language but its answer is lost: the row's other unsent edits,
// made before or after the relabel, outrank the relabelled row the server now holds.
TEST_P(PushMarkingTest, ARelabelWhoseAnswerIsLostLosesNoOtherEdit) {
    Installation& a = install(u"A"_s);
    for (const bool favouriteFirst : {true, false}) {
        SCOPED_TRACE(favouriteFirst ? "favourite, then the relabel" : "relabel, then the favourite");
        const QString id = save(a, u"Saved"_s);
        sync(a);
        tick(5);
        if (favouriteFirst)
            favourite(a, id, true);
        ASSERT_NO_FATAL_FAILURE(relabelTakenWithoutAnswer(a, id, u"de"_s));
        tick(5);
        if (!favouriteFirst)
            favourite(a, id, true);
        tick(5);
        sync(a);
        expectFavouriteAndTitleEverywhere(a, id, u"Saved"_s);
        EXPECT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);
        EXPECT_EQ(link(a, id)->contentLanguage(), u"de"_s);
    }
}

// The process dies while the server is told of a relabel (the server takes it; nothing after the request runs
// here): the database as it stood then, opened by a new installation object, must know the relabel may have
// been taken, so the favourite made before it still outranks the relabelled row the server now holds.
TEST_P(PushMarkingTest, AKillDuringARelabelLosesNoOtherEdit) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    tick(5);
    favourite(a, id, true);
    QString root;
    const auto kill = onRequest(u"POST"_s, u"/language"_s, [&] {
        if (root.isEmpty())
            root = snapshot(a);
    });
    relabel(a, id, u"de"_s);
    QObject::disconnect(kill);
    ASSERT_FALSE(root.isEmpty()) << "the relabel never reached the server";
    ASSERT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);

    Installation& restarted = install(u"restarted"_s, root);
    tick(5);
    sync(restarted);
    tick(5);
    sync(restarted);
    expectFavouriteAndTitleEverywhere(restarted, id, u"Saved"_s);
    EXPECT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);
    EXPECT_EQ(link(restarted, id)->contentLanguage(), u"de"_s);
}

// The relabel was the row's only change and the server took it without its answer reaching the device. The
// row must not go out again as a change of its own: the server would give it a new version, and a rename
// another device made on the relabelled row would tie with it and lose.
TEST_P(PushMarkingTest, ARelabelWhoseAnswerIsLostDoesNotOutrankAnEditMadeOnIt) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    sync(b);
    tick(5);
    ASSERT_NO_FATAL_FAILURE(relabelTakenWithoutAnswer(b, id, u"de"_s));
    tick(5);
    sync(a);
    ASSERT_EQ(link(a, id)->contentLanguage(), u"de"_s);
    rename(a, id, u"Renamed on A"_s);
    tick(5);
    sync(b);
    tick(5);
    sync(a);
    sync(b);
    EXPECT_EQ(serverLink(id).value("title").toString(), u"Renamed on A"_s) << "the relabel's echo took the rename";
    EXPECT_EQ(serverLink(id).value("content_language").toString(), u"de"_s);
    for (Installation* at : {&a, &b}) {
        const auto local = link(*at, id);
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(local->title(), u"Renamed on A"_s);
        EXPECT_EQ(local->contentLanguage(), u"de"_s);
        EXPECT_TRUE(local->syncedAt().has_value());
    }
    // Not taken at all: the relabel still goes out with the next run.
    const QString other = save(a, u"Other"_s);
    tick(5);
    sync(a);
    sync(b);
    ASSERT_TRUE(link(b, other).has_value());
    tick(5);
    api.setStickyFault(FakeApiBackend::key("POST", "/links/{id}/language"), FakeFault::status(503));
    relabel(b, other, u"fr"_s);
    api.clearAllFaults();
    ASSERT_NE(serverLink(other).value("content_language").toString(), u"fr"_s);
    tick(5);
    sync(b);
    EXPECT_EQ(serverLink(other).value("content_language").toString(), u"fr"_s);
    EXPECT_TRUE(link(b, other)->syncedAt().has_value());
}

INSTANTIATE_TEST_SUITE_P(Pulls, PushMarkingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Delta") : std::string("PerEntity");
                         });

} // namespace
} // namespace qmtest
