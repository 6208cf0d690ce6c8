// Reading a link aloud: which text, how it is cut, the speed steps, the device voice piece by piece, and the
// cloud voice through the speech file cache with its generation guard.
#include "fake_speech.h"
#include "loopback_http.h"

#include "core/errors/quillmere_api_exception.h"
#include "core/storage/preference_store.h"
#include "domain/entities/link_entity.h"
#include "presentation/helpers/speech_file_cache.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "presentation/view_models/link_detail/speech_output.h"
#include "presentation/view_models/settings/device_speech_engine.h"
#include "presentation/view_models/settings/tts_settings_view_model.h"
#include "fakes/scripted_prompter.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

namespace reader = qm::article_reader;
using qm::ArticleReaderViewModel;
using Notice = ArticleReaderViewModel::Notice;

// The id is fixed, and it is part of the speech cache key, so tests that must not share a
// recording use different texts instead of different links. Both texts are optional, which lets a
// case leave out either one.
qm::LinkEntity linkWith(std::optional<QString> description, std::optional<QString> summary,
                        const QString& sourceType = QStringLiteral("web")) {
    qm::LinkEntity::Fields fields;
    fields.id = QStringLiteral("link-1");
    fields.title = QStringLiteral("A title");
    fields.description = std::move(description);
    fields.contentSummary = std::move(summary);
    fields.sourceType = sourceType;
    fields.aiProcessingState = QStringLiteral("completed");
    return qm::LinkEntity(fields);
}

// The boundary is tested from both sides: with 39 characters the description loses to the summary,
// with 40 it wins. The summary has no such minimum, since ten characters are enough for it.
TEST(ArticleReaderText, TheDescriptionIsReadFromFortyCharactersElseTheSummaryAndFilesNever) {
    const QString of39(39, QLatin1Char('d'));
    const QString of40(40, QLatin1Char('d'));
    EXPECT_EQ(reader::articleReaderScript(linkWith(of39, QStringLiteral("ten chars!"))), QStringLiteral("ten chars!"));
    EXPECT_EQ(reader::articleReaderScript(linkWith(of40, QStringLiteral("ten chars!"))), of40);
    // A description that is too short is not used as a last resort: without a summary there is no
    // script at all.
    EXPECT_FALSE(reader::articleReaderScript(linkWith(of39, std::nullopt)));
    // Both texts are long enough here, so the source type alone must be what rules these links
    // out.
    for (const char* type : {"document_pdf", "document_text", "document_markdown", "image"})
        EXPECT_FALSE(reader::articleReaderScript(linkWith(of40, of40, QString::fromLatin1(type)))) << type;
}

TEST(ArticleReaderText, MarkdownBecomesPlainSpeech) {
    // Each kind of markup appears once. Emphasis and strikethrough lose their marks but keep their
    // words, a link keeps its label, and fenced code, inline code and images vanish completely.
    // The gaps left behind, like the line breaks, shrink to one blank, so "See `inline` and"
    // becomes "See and".
    const QString markdown = QStringLiteral(
        "# Title\n> quote *bold* _it_ ~~gone~~\n```\ncode block\n```\nSee `inline` and ![img](http://x/y.png) "
        "[the docs](https://example.org)   end");
    EXPECT_EQ(reader::plainSpeech(markdown), QStringLiteral("Title quote bold it gone See and the docs end"));
}

TEST(ArticleReaderText, ChunksAreAtMost700AndCutSoftlyOnlyAfter200) {
    struct Case {
        const char* name;
        QString text;
        QList<int> sizes;
    };
    // The blank at index 150 lies before the 200 mark. Cutting there would leave a very short
    // first piece, so the cut is made at 700 inside the run of letters, and 1400 characters give
    // exactly two pieces.
    QString blankAt150 = QString(1400, QLatin1Char('x'));
    blankAt150[150] = QLatin1Char(' ');
    QString words;
    // Five characters at a time, this stops at 1500, which is 1499 once the trailing blank is
    // trimmed. That is enough for more than one cut.
    while (words.size() < 1500)
        words += QStringLiteral("word ");
    // Without a blank the text is cut hard: 1500 characters give 700, 700 and the remaining 100.
    // Empty text gives no pieces rather than one empty piece, and the outer blanks of " hello "
    // are not counted.
    const QList<Case> cases{
        {"no blanks", QString(1500, QLatin1Char('x')), {700, 700, 100}},
        {"only blank too early", blankAt150, {700, 700}},
        {"empty", QString(), {}},
        {"short", QStringLiteral(" hello "), {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList chunks = reader::splitSpeechChunks(c.text);
        QList<int> sizes;
        for (const QString& chunk : chunks)
            sizes << int(chunk.size());
        EXPECT_EQ(sizes, c.sizes);
    }
    // With blanks the cut falls on the last blank before 700, nothing is lost and no piece is too long.
    const QStringList chunks = reader::splitSpeechChunks(words.trimmed());
    // Joining with one blank restores the text only if each cut drops exactly the blank it falls
    // on. A lost word or a doubled blank would show up here.
    EXPECT_EQ(chunks.join(QLatin1Char(' ')), words.trimmed());
    for (const QString& chunk : chunks) {
        EXPECT_LE(chunk.size(), 700);
        // A piece that ended in the middle of a word, or with a trailing blank, would fail this.
        EXPECT_TRUE(chunk.endsWith(QStringLiteral("word")));
    }
}

TEST(ArticleReaderText, SpeedStepsLabelsAndTheLanguageGuess) {
    // The steps end at 2.0 and 0.5, and a bump past either end returns the same speed instead of
    // wrapping round.
    EXPECT_EQ(reader::bumpSpeed(2.0, +1), 2.0);
    EXPECT_EQ(reader::bumpSpeed(0.75, -1), 0.5);
    EXPECT_EQ(reader::bumpSpeed(0.5, -1), 0.5);
    EXPECT_EQ(reader::bumpSpeed(1.1, +1), 0.5) << "a speed off the steps counts as below the first";
    EXPECT_EQ(reader::speedLabel(1.0), QStringLiteral("1.0×"));
    EXPECT_EQ(reader::speedLabel(0.75), QStringLiteral("0.75×"));
    EXPECT_EQ(reader::speedLabel(1.5), QStringLiteral("1.5×"));
    // Both values lie exactly halfway between two steps, 0.5 and 0.75, then 0.75 and 1.0. A tie
    // goes to the slower one.
    EXPECT_EQ(reader::nearestSpeed(0.625), 0.5);
    EXPECT_EQ(reader::nearestSpeed(0.875), 0.75);
    // Common words in the text outweigh the language passed in, here German over "en". The last
    // case has no known words and no language to fall back on, and ends at "en".
    EXPECT_EQ(reader::guessSpeechLanguage(QStringLiteral("Der Hund und die Katze"), QStringLiteral("en")),
              QStringLiteral("de"));
    EXPECT_EQ(reader::guessSpeechLanguage(QStringLiteral("que une est"), QString()), QStringLiteral("fr"));
    EXPECT_EQ(reader::guessSpeechLanguage(QStringLiteral("xyz"), QString()), QStringLiteral("en"));
    EXPECT_EQ(reader::scriptHash(QString()), QStringLiteral("811c9dc5"));
}

// --- the bar -------------------------------------------------------------------------------------

class ArticleReaderBarTest : public ::testing::Test {
protected:
    // The two answers differ in the last field: with true the transfer stalls, so a test can act
    // while a download is under way. The address check admits the loopback host, because that is
    // where the signed addresses of these tests point.
    void SetUp() override {
        server.answers.insert(QStringLiteral("/speech.mp3"), {200, QByteArray(4000, 'a'), false});
        server.answers.insert(QStringLiteral("/stall.mp3"), {200, QByteArray(4000, 'a'), true});
        qm::SpeechFileCache::Options options;
        options.supportDir = [] { return tempRoot() + QStringLiteral("/support"); };
        options.addressAllowed = [](const QUrl& url) { return url.host() == QStringLiteral("127.0.0.1"); };
        cache = std::make_unique<qm::SpeechFileCache>(options);
        signedAddress = server.url(QStringLiteral("/speech.mp3"));
    }

    // The callbacks read the fixture's members when they are called, not when the services are
    // built. A test can therefore change guest, signedAddress or speechError after creating a bar
    // and still affect its next request.
    qm::ArticleReaderServices services() {
        qm::ArticleReaderServices s;
        s.preferences = &prefs;
        s.isGuest = [this] { return guest; };
        // The bar owns the engine it is given and the fixture keeps a plain pointer to look into
        // it. That pointer is valid only as long as the bar that asked for the engine.
        s.makeEngine = [this] {
            auto made = std::make_unique<FakeEngine>();
            engine = made.get();
            return made;
        };
        // The pointer stays null until a bar asks for a player, so a null player is the tests'
        // proof that no cloud audio was started. It dangles once the owning bar is gone, hence the
        // resets to nullptr between bars.
        s.makePlayer = [this] {
            auto made = std::make_unique<FakePlayer>();
            player = made.get();
            return made;
        };
        s.cache = cache.get();
        // The request is counted before it waits, so a test can check the number of requests while
        // the answer is still held back. The cancel token is ignored here: a held request ends
        // when holdSpeech is cleared, and the caller must cope with the late answer.
        s.requestSpeech = [this](QString, QString, QString, qm::CancelToken) -> QCoro::Task<QJsonObject> {
            ++speechRequests;
            while (holdSpeech)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Checked after the hold, so an error takes the place of the address even when one is
            // set.
            if (speechError)
                std::rethrow_exception(speechError);
            co_return QJsonObject{{QStringLiteral("signed_url"), signedAddress}};
        };
        s.appLocaleTag = [] { return QStringLiteral("en"); };
        return s;
    }

    // The text goes in as the description with no summary behind it, so it needs at least 40
    // characters or the bar would have nothing to read. "original" is also the value the tests put
    // into the cache keys they build by hand.
    std::unique_ptr<ArticleReaderViewModel> bar(const QString& text) {
        return std::make_unique<ArticleReaderViewModel>(linkWith(text, std::nullopt), QStringLiteral("original"),
                                                        QStringLiteral("en"), services());
    }

    // A ".part" file is a download that has not finished. Its appearance tells a test that bytes
    // are arriving, and its disappearance that the download was completed or cleaned up.
    QStringList partFiles() const {
        QStringList parts;
        QDirIterator it(tempRoot() + QStringLiteral("/support"), {QStringLiteral("*.part")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            parts << it.next();
        return parts;
    }

    // Bars are local to the test bodies, so they are destroyed before these members, which they
    // reach through services().
    LoopbackHttp server;
    MemoryPreferences prefs;
    std::unique_ptr<qm::SpeechFileCache> cache;
    FakeEngine* engine = nullptr;
    FakePlayer* player = nullptr;
    bool guest = false;
    int speechRequests = 0;
    bool holdSpeech = false;
    std::exception_ptr speechError;
    QString signedAddress;
};

// The text grows by 23 characters a round to 1012, one cut's worth over 700, which gives two
// pieces. The next piece is handed to the engine when it reports the end of the current one, not
// queued in advance.
TEST_F(ArticleReaderBarTest, TheDeviceVoiceReadsPieceAfterPieceAndStopsAfterTheLast) {
    QString text;
    while (text.size() < 1000)
        text += QStringLiteral("the word and the other ");
    auto vm = bar(text);
    ASSERT_EQ(vm->chunkCount(), 2);
    vm->start();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->spoken, QStringList{vm->chunks().at(0)});
    // The engine's rate is half the speed shown to the user: the default 1.0 becomes 0.5, and the
    // top speed 2.0 becomes 1.0.
    EXPECT_EQ(engine->rates.last(), 0.5);
    EXPECT_TRUE(vm->isPlaying());
    engine->finishUtterance();
    EXPECT_EQ(engine->spoken.size(), 2);
    EXPECT_EQ(vm->currentChunk(), 1);
    engine->finishUtterance();
    EXPECT_FALSE(vm->isPlaying());
    // The position returns to the first piece after the last, so that reading can begin again from
    // the top.
    EXPECT_EQ(vm->currentChunk(), 0);
    EXPECT_TRUE(vm->canContinue()) << "Continue starts over";
}

TEST_F(ArticleReaderBarTest, SpeedStaysWithinTheStepsIsStoredAndRestartsThePiece) {
    // The speed is stored as text and must be in place before the bar is used. It is one step
    // below the top, so a single press reaches the limit.
    prefs.values[QStringLiteral("article_reader_speed")] = QStringLiteral("1.75");
    auto vm = bar(QString(100, QLatin1Char('w')));
    vm->start();
    EXPECT_EQ(vm->speed(), 1.75);
    vm->faster();
    EXPECT_EQ(vm->speed(), 2.0);
    EXPECT_FALSE(vm->canFaster());
    // A press at the limit changes nothing and must not restart the piece either. That is why two
    // utterances are expected below: the first start and the one real change.
    vm->faster();
    EXPECT_EQ(vm->speed(), 2.0);
    EXPECT_EQ(prefs.values.value(QStringLiteral("article_reader_speed")).toString().toDouble(), 2.0);
    EXPECT_EQ(engine->rates.last(), 1.0);
    EXPECT_EQ(engine->spoken.size(), 2) << "the piece starts again at the new pace";
    // Six presses lead from 2.0 down to 0.5, and the other four check that the speed stays there.
    for (int i = 0; i < 10; ++i)
        vm->slower();
    EXPECT_EQ(vm->speed(), 0.5);
    EXPECT_FALSE(vm->canSlower());
    EXPECT_EQ(engine->rates.last(), 0.25);
}

TEST_F(ArticleReaderBarTest, PausingWithoutEnginePauseStopsAndContinueStartsOver) {
    auto vm = bar(QString(100, QLatin1Char('w')));
    vm->start();
    // This can be set only after the bar has asked for its engine, because the pointer is null
    // before that.
    engine->canPause = false;
    // The count is compared with its value before the pause, since starting may already have
    // stopped the engine.
    const int stops = engine->stops;
    vm->pause();
    EXPECT_TRUE(vm->isPaused());
    EXPECT_EQ(engine->stops, stops + 1);
    // Stopping a voice can also make it report an end. If that counted, the bar would move on
    // while the user believes it is paused.
    engine->finishUtterance();
    EXPECT_EQ(engine->spoken.size(), 1) << "a completion while paused is ignored";
    // An engine that was stopped has lost its place, so the same piece is spoken again from its
    // beginning.
    vm->resume();
    EXPECT_EQ(engine->spoken.size(), 2);
    vm->stop();
    EXPECT_FALSE(vm->isPlaying());
    EXPECT_EQ(vm->currentChunk(), 0);
}

// The stored choice remains "cloud". The guest check overrides it when reading starts, before
// anything is requested.
TEST_F(ArticleReaderBarTest, AGuestIsReadToByTheDeviceEvenWithTheCloudChosen) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    guest = true;
    auto vm = bar(QString(100, QLatin1Char('w')));
    vm->start();
    EXPECT_EQ(speechRequests, 0);
    EXPECT_FALSE(vm->isCloudMode());
    EXPECT_EQ(engine->spoken.size(), 1);
}

TEST_F(ArticleReaderBarTest, TheCloudVoicePlaysTheCachedFileAsALocalFileAndTheNextOpenAtOnce) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    auto vm = bar(QString(100, QLatin1Char('w')));
    QSignalSpy preparing(vm.get(), &ArticleReaderViewModel::preparingChanged);
    vm->start();
    EXPECT_EQ(vm->notice(), Notice::Preparing);
    // The fetch runs in the event loop, so the player appears only after some waiting. The pointer
    // is tested first because it is null until then.
    ASSERT_TRUE(waitFor([&] { return player && player->plays == 1; }));
    EXPECT_EQ(vm->notice(), Notice::None);
    EXPECT_TRUE(vm->isCloudMode());
    // The player must get a path on disk. Passing on the signed address would bypass the cache and
    // make playback depend on the network.
    EXPECT_TRUE(QFileInfo(player->files.at(0)).isAbsolute());
    EXPECT_FALSE(player->files.at(0).startsWith(QStringLiteral("http")));
    // Exactly one pair of signals is expected, true then false, so a listener never sees a
    // repeated or unfinished preparation.
    ASSERT_EQ(preparing.size(), 2);
    EXPECT_EQ(preparing.at(0).at(0).toBool(), true);
    EXPECT_EQ(preparing.at(1).at(0).toBool(), false);
    // Speed changes go to the player without restarting it.
    vm->faster();
    EXPECT_EQ(player->speeds.last(), 1.25);
    EXPECT_EQ(player->plays, 1);
    vm->pause();
    vm->resume();
    EXPECT_EQ(player->pauses, 1);
    // Resuming is a second play() on the same player, and no new fetch is involved.
    EXPECT_EQ(player->plays, 2);
    vm.reset();

    player = nullptr;
    auto again = bar(QString(100, QLatin1Char('w')));
    again->start();
    // There is no waiting here on purpose: with the file in the cache, start() must reach play()
    // before it returns. The counts below show that neither the speech request nor the download
    // was repeated.
    ASSERT_TRUE(player);
    EXPECT_EQ(player->plays, 1) << "cached: playing at once";
    EXPECT_EQ(speechRequests, 1);
    EXPECT_EQ(server.requests.size(), 1);
}

// Three different stages fail: the answer carries no address, the download finds no file, and the
// request itself throws. The user must see the same notice for each.
TEST_F(ArticleReaderBarTest, CloudFailuresShowTheNoticeAndItsButtonEndsWithoutReading) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    struct Case {
        const char* name;
        QString address;
        std::exception_ptr error;
    };
    const QList<Case> cases{
        {"empty signed address", QString(), {}},
        {"404", server.url(QStringLiteral("/missing.mp3")), {}},
        {"api error", server.url(QStringLiteral("/speech.mp3")),
         std::make_exception_ptr(qm::QuillmereApiException(QStringLiteral("down")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signedAddress = c.address;
        speechError = c.error;
        // The name makes each text, and so each cache key, different. Five repeats bring even the
        // shortest past the 40 characters a description needs: "text 404 " has 9, which makes 45.
        auto vm = bar(QStringLiteral("text %1 ").arg(QString::fromLatin1(c.name)).repeated(5));
        QSignalSpy ended(vm.get(), &ArticleReaderViewModel::ended);
        vm->start();
        ASSERT_TRUE(waitFor([&] { return vm->notice() == Notice::Failed; }));
        EXPECT_FALSE(vm->canContinue());
        vm->closeNotice();
        ASSERT_EQ(ended.size(), 1);
        EXPECT_FALSE(ended.at(0).at(0).toBool()) << "a failed reading does not count the link as read";
    }
}

TEST_F(ArticleReaderBarTest, EndReadCancelsTheDownloadButClosingLetsItFinishIntoTheCache) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    // End read while the download stalls: cancelled, no ".part", counted as read.
    signedAddress = server.url(QStringLiteral("/stall.mp3"));
    auto first = bar(QString(100, QLatin1Char('a')));
    QSignalSpy ended(first.get(), &ArticleReaderViewModel::ended);
    first->start();
    // Waiting for the partial file makes sure the download has really begun. Ending earlier would
    // not test that a started file is removed.
    ASSERT_TRUE(waitFor([&] { return !partFiles().isEmpty(); }));
    first->endRead();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    ASSERT_TRUE(waitFor([&] { return partFiles().isEmpty(); }));
    EXPECT_EQ(player, nullptr) << "nothing plays after the end";

    // Closing the bar mid-download: the file still lands in the cache, and nothing plays.
    signedAddress = server.url(QStringLiteral("/speech.mp3"));
    // Another letter gives another fingerprint, so this bar starts its own download and cannot
    // meet the cancelled one.
    auto second = bar(QString(100, QLatin1Char('b')));
    second->start();
    // The key must match the one the bar uses in all four parts. It is built before the bar is
    // destroyed because the speech locale is read from it.
    const qm::SpeechKey key{QStringLiteral("link-1"), second->speechLocale(), QStringLiteral("original"),
                            qm::SpeechFileCache::fingerprint(linkWith(QString(100, QLatin1Char('b')), std::nullopt),
                                                             QString(100, QLatin1Char('b')))};
    // Destroying the bar differs from endRead(): the download is not cancelled, so what was begun
    // serves the next opening.
    second.reset();
    ASSERT_TRUE(waitFor([&] { return cache->readyFile(key).has_value(); }));
    EXPECT_EQ(player, nullptr);
}

// Each start belongs to a generation number, and stop() raises it. An answer that arrives with an
// older number no longer matches and is dropped, even if the fetch could not be cancelled in time.
TEST_F(ArticleReaderBarTest, AStopVoidsALateAnswerOfTheEarlierStart) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    auto vm = bar(QString(100, QLatin1Char('c')));
    vm->start();
    const quint64 started = vm->generation();
    vm->stop();
    EXPECT_GT(vm->generation(), started);
    EXPECT_EQ(vm->notice(), Notice::None);
    // Stop cancelled the fetch; nothing is played however it ends.
    const qm::SpeechKey key{QStringLiteral("link-1"), vm->speechLocale(), QStringLiteral("original"),
                            qm::SpeechFileCache::fingerprint(linkWith(QString(100, QLatin1Char('c')), std::nullopt),
                                                             QString(100, QLatin1Char('c')))};
    // The checks on the player mean something only once the fetch is over, since before that it
    // would be null in any case.
    ASSERT_TRUE(waitFor([&] { return !cache->isInFlight(key); }));
    EXPECT_EQ(player, nullptr);
    EXPECT_FALSE(vm->isPlaying());
}

TEST_F(ArticleReaderBarTest, TwoBarsShareOneDownloadThatEndsOnlyWithTheLastOfThem) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    const QString text(100, QLatin1Char('s'));
    // Holding the answer keeps the first download in flight, so that the second bar finds it there
    // and joins it.
    holdSpeech = true;
    auto first = bar(text);
    first->start();
    auto second = bar(text);
    second->start();
    EXPECT_EQ(second->notice(), Notice::Preparing);
    EXPECT_EQ(speechRequests, 1) << "one download for both";
    // One of the two waiting bars leaves. Its cancellation must release only its own share, or the
    // second bar would wait for a file that never comes.
    first->endRead();
    holdSpeech = false;
    ASSERT_TRUE(waitFor([&] { return player && player->plays == 1; }));
    EXPECT_EQ(second->notice(), Notice::None);
    EXPECT_TRUE(second->isPlaying());
    EXPECT_FALSE(first->isPlaying());

    // The download cancelled for everyone (here: the key itself) leaves a waiting bar idle, not preparing.
    player = nullptr;
    holdSpeech = true;
    const QString other(100, QLatin1Char('t'));
    auto third = bar(other);
    third->start();
    ASSERT_EQ(third->notice(), Notice::Preparing);
    // This cancels the download through the cache, without the waiting bar having asked for it.
    // The bar has to notice this by itself and return to idle, and since nothing went wrong it
    // shows no failure.
    cache->cancel({QStringLiteral("link-1"), third->speechLocale(), QStringLiteral("original"),
                   qm::SpeechFileCache::fingerprint(linkWith(other, std::nullopt), other)});
    holdSpeech = false;
    ASSERT_TRUE(waitFor([&] { return third->notice() != Notice::Preparing; }));
    EXPECT_EQ(third->notice(), Notice::None);
    EXPECT_FALSE(third->isPlaying());
    EXPECT_EQ(player, nullptr);
}

// The first bar only fills the cache. The second gets that file without a request, so every
// further request in this test comes from the refusal.
TEST_F(ArticleReaderBarTest, ACachedFileThePlayerRefusesIsFetchedAgainOnce) {
    prefs.values[QStringLiteral("article_reader_engine")] = QStringLiteral("cloud");
    const QString text(100, QLatin1Char('u'));
    auto first = bar(text);
    first->start();
    ASSERT_TRUE(waitFor([&] { return player && player->plays == 1; }));
    first.reset();
    ASSERT_EQ(speechRequests, 1);

    player = nullptr;
    auto vm = bar(text);
    vm->start();
    ASSERT_TRUE(player);
    ASSERT_EQ(player->plays, 1) << "the cached file plays at once";
    player->refuse();
    // The count reaches 2 only if the same player object is given the new file, because a new one
    // would start again from zero.
    ASSERT_TRUE(waitFor([&] { return player->plays == 2; }));
    EXPECT_EQ(speechRequests, 2) << "the refused file was fetched again";
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(vm->notice(), Notice::None);
    // Refused again: no endless loop, the failure is shown.
    player->refuse();
    // No waiting is needed: the second refusal is handled while the signal is being emitted.
    EXPECT_EQ(vm->notice(), Notice::Failed);
    EXPECT_EQ(speechRequests, 2);
}

// --- the settings screen's choices reach the bar -------------------------------------------------------

// The settings screen's voice: it lists no voices and says nothing.
class QuietSettingsVoice final : public qm::DeviceSpeechEngine {
public:
    QVariantList voices() override { return {}; }
    void setupAudio() override {}
    void setLanguage(const QString&) override {}
    void setSpeechRate(double) override {}
    void setVoice(const QString&, const QString&) override {}
    void speak(const QString&) override {}
    void stop() override {}
};

// The settings screen and the bar share nothing but the fixture's preference store, so a choice
// can reach the bar only by being stored and read back.
class ReaderFollowsSettingsTest : public ArticleReaderBarTest {
protected:
    std::unique_ptr<qm::TtsSettingsViewModel> settings() {
        auto vm = std::make_unique<qm::TtsSettingsViewModel>(prompter, platform, prefs,
                                                             std::make_unique<QuietSettingsVoice>(),
                                                             [] { return true; });
        vm->load();
        return vm;
    }
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
};

TEST_F(ReaderFollowsSettingsTest, TheSpeedAndEngineChosenInSettingsAreWhatTheBarUses) {
    auto screen = settings();
    // The screen takes the position in the list of speeds, not the speed itself, so the index is
    // looked up.
    screen->chooseSpeed(int(qm::ttsSpeeds().indexOf(1.5)));
    auto vm = bar(QString(100, QLatin1Char('w')));
    vm->start();
    EXPECT_EQ(vm->speed(), 1.5);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->rates.last(), 0.75);
    EXPECT_EQ(speechRequests, 0);
    // The first reading is ended before the engine is changed, and the cloud choice is then tested
    // on a new bar with a text of its own.
    vm->endRead();

    screen->chooseEngine(QStringLiteral("cloud"));
    auto cloud = bar(QString(100, QLatin1Char('v')));
    cloud->start();
    ASSERT_TRUE(waitFor([&] { return player && player->plays == 1; }));
    EXPECT_EQ(speechRequests, 1);
    EXPECT_TRUE(cloud->isCloudMode());
    // The player gets the speed as shown, 1.5, while the device engine above got half of it, 0.75.
    EXPECT_EQ(player->speeds.last(), 1.5);
}

TEST_F(ReaderFollowsSettingsTest, ASpeedChangedInSettingsWhileReadingAppliesToTheNextPieceAndBack) {
    QString text;
    // 160 words of five characters make 800, more than one piece can hold, so there is a second
    // piece for the new speed to apply to.
    for (int i = 0; i < 160; ++i)
        text += QStringLiteral("word ");
    auto vm = bar(text);
    ASSERT_GE(vm->chunkCount(), 2);
    vm->start();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->rates.last(), 0.5);
    auto screen = settings();
    screen->chooseSpeed(int(qm::ttsSpeeds().indexOf(0.75)));
    // The piece being spoken keeps its pace. The bar looks up the stored speed before it speaks
    // the next one, and 0.75 gives an engine rate of 0.375.
    engine->finishUtterance();
    EXPECT_EQ(vm->speed(), 0.75);
    EXPECT_EQ(engine->rates.last(), 0.375);
    // The bar's own speed buttons write the same preference the settings screen shows.
    vm->faster();
    // The screen must load again to see a change made elsewhere. One step up from 0.75 is 1.0.
    screen->load();
    EXPECT_EQ(screen->speedIndex(), qm::ttsSpeeds().indexOf(1.0));
}

} // namespace
} // namespace qmtest
