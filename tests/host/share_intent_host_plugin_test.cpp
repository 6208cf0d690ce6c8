/*
 * Checks how shared URLs, files and pending handoffs pass through the plug-in to the library's
 * side of the channels. Inputs enter through handleOpen(), handleLocalFile() or
 * consumePendingHandoff(), and results are read back as the initial answer or as the recorded
 * events. Both sides meet in one ChannelRegistry, and nothing reaches the library until a test
 * calls registerWith(). The store and file access are fakes that log their calls, except in the
 * last test, which reads a real file through the JSON store. Two parameterised suites cover the
 * order of operations and the choice of an item from a handoff.
 */
#include "host/share_intent_host_plugin.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "host/app_delegate.h"
#include "host/app_links_plugin.h"
#include "host/pending_share_store.h"
#include "host/security_scoped_access.h"
#include "host_test_helpers.h"
#include "library_side.h"
#include "pending_share_writer.h"
#include "support/temp_environment.h"

#include <QGuiApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <variant>

using qm::host::MediaItem;
using qm::host::PendingShare;
using qm::host::ShareIntentHostPlugin;

namespace {

const QString kBundle = QStringLiteral("app.quillmere.dev");
const QString kGroup = QStringLiteral("group.app.quillmere");

class FakePendingShares : public qm::host::PendingShareStore {
public:
    // Logs the group asked for even when nothing is stored, so tests can count the lookups. The
    // exchange empties the slot, so a share is given out once and a second take() finds nothing
    // until a test stores another.
    std::optional<PendingShare> take(const QString& groupId) override {
        groups.append(groupId);
        return std::exchange(stored, std::nullopt);
    }
    std::optional<PendingShare> stored;
    QStringList groups;
};

class RecordingAccess : public qm::host::SecurityScopedAccess {
public:
    // Logs the attempt before answering, so a refused start still appears in calls.
    bool start(const QUrl& url) override {
        calls.append(QStringLiteral("start ") + url.toString());
        return grant;
    }
    void stop(const QUrl& url) override { calls.append(QStringLiteral("stop ") + url.toString()); }
    // Set to false by a test to have later start() calls refused.
    bool grant = true;
    QStringList calls;
};

QString shareUrl(const QString& letter) {
    return QStringLiteral("ShareMedia-app.quillmere.dev://share?url=https%3A%2F%2F") + letter +
           QStringLiteral(".example");
}
MediaItem item(const QString& letter) {
    return MediaItem::url(QStringLiteral("https://%1.example").arg(letter));
}
// Gives one text for the whole list: {"a", "b"} is a single publish of two items, not two
// publishes. The sequence tests rely on this difference.
QString json(const QStringList& letters) {
    QList<MediaItem> items;
    for (const QString& letter : letters)
        items.append(item(letter));
    return qmtest::mediaJson(items);
}

class PluginTest : public ::testing::Test {
protected:
    // The group is passed with a leading space and a trailing newline, so a test that finds plain
    // kGroup in the store's log also proves the trimming. The plug-in is deliberately not
    // registered here, because several tests check what happens before that.
    PluginTest()
        : plugin({kBundle, QStringLiteral(" %1\n").arg(kGroup)}, pendingShares, access), library(registry) {}

    // Declared ahead of the plug-in and the library side, which are constructed from the registry
    // and the two fakes.
    qm::ChannelRegistry registry;
    FakePendingShares pendingShares;
    RecordingAccess access;
    ShareIntentHostPlugin plugin;
    qmtest::LibrarySide library;
};

// ---- the held-media state machine, as sequences of operations ----

struct Open {
    QString letter;
};
struct Register {};
struct Listen {};
struct Cancel {};
struct Reset {};
struct ExpectInitial {
    std::optional<QStringList> letters; // nullopt: null answer
};
struct ExpectEvents {
    // Compared with the full history, so a case also fails on an extra or repeated event.
    QList<QStringList> events; // every event since the start, each as its letters
};
using Step = std::variant<Open, Register, Listen, Cancel, Reset, ExpectInitial, ExpectEvents>;

// One scenario, run from a fresh fixture; the name becomes the test's suffix and so must be unique
// and made of letters, digits and underscores.
struct SequenceCase {
    const char* name;
    QList<Step> steps;
};

class HeldMedia : public PluginTest, public ::testing::WithParamInterface<SequenceCase> {};

// Plays the steps in order against one plug-in and one library side, so each expectation sees the
// state left by the steps before it. The trace gives the zero-based step number, since many steps
// share the same check. Opens must be accepted whether or not the plug-in is registered yet.
TEST_P(HeldMedia, FollowsTheSequence) {
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        if (const auto* open = std::get_if<Open>(&step))
            EXPECT_TRUE(plugin.handleOpen(shareUrl(open->letter), false));
        else if (std::holds_alternative<Register>(step))
            plugin.registerWith(registry);
        else if (std::holds_alternative<Listen>(step))
            library.listen();
        else if (std::holds_alternative<Cancel>(step))
            library.cancel();
        else if (std::holds_alternative<Reset>(step))
            library.reset();
        else if (const auto* initial = std::get_if<ExpectInitial>(&step))
            EXPECT_EQ(library.initialMedia(),
                      initial->letters ? std::optional<QString>(json(*initial->letters)) : std::nullopt);
        else if (const auto* events = std::get_if<ExpectEvents>(&step)) {
            // Each inner list becomes one expected event: {A, BC} means a text with a, then a
            // single text with b and c together.
            QStringList expected;
            for (const QStringList& letters : events->events)
                expected.append(json(letters));
            EXPECT_EQ(library.events, expected);
        }
    }
}

// Named letter lists for the table below; AB and BC stand for two items in one publish.
const QStringList A{QStringLiteral("a")};
const QStringList B{QStringLiteral("b")};
const QStringList C{QStringLiteral("c")};
const QStringList AB{QStringLiteral("a"), QStringLiteral("b")};
const QStringList BC{QStringLiteral("b"), QStringLiteral("c")};

// Media held while nobody listens goes out as one event on the next listen and remains the initial
// answer until a reset. In the accumulate case, a goes straight to the listener; after the cancel,
// b and c are held, so the initial answer is BC and the history ends as A, BC. With a listener
// present, b and c arrive singly and the initial answer stays A. A second listen does not send the
// same media again. A reset drops what is held but leaves the listener attached. An empty inner
// pair of braces in ExpectEvents means no events at all.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HeldMedia,
    ::testing::Values(SequenceCase{"two_share_urls_before_register_are_both_held",
                                   {Open{"a"}, Open{"b"}, Register{}, ExpectInitial{AB}, Listen{},
                                    ExpectEvents{{AB}}, ExpectInitial{AB}}},
                      SequenceCase{"cold_start_gives_the_same_text_both_ways_once",
                                   {Register{}, Open{"a"}, ExpectInitial{A}, Listen{}, ExpectEvents{{A}},
                                    Cancel{}, Listen{}, ExpectEvents{{A}}, ExpectInitial{A}}},
                      SequenceCase{"with_a_listener_each_input_is_its_own_event",
                                   {Register{}, Open{"a"}, Listen{}, Open{"b"}, Open{"c"},
                                    ExpectEvents{{A, B, C}}, ExpectInitial{A}}},
                      SequenceCase{"inputs_while_nobody_listens_accumulate",
                                   {Register{}, Listen{}, Open{"a"}, Cancel{}, Open{"b"}, Open{"c"},
                                    ExpectInitial{BC}, Listen{}, ExpectEvents{{A, BC}}}},
                      SequenceCase{"reset_then_new_listener_sends_nothing",
                                   {Register{}, Open{"a"}, Open{"b"}, Reset{}, ExpectInitial{std::nullopt},
                                    Listen{}, ExpectEvents{{}}}},
                      SequenceCase{"reset_keeps_the_listener",
                                   {Register{}, Listen{}, Reset{}, Open{"a"}, ExpectEvents{{A}},
                                    ExpectInitial{std::nullopt}}},
                      SequenceCase{"reset_after_delivery_forgets_the_initial_answer",
                                   {Register{}, Open{"a"}, Listen{}, Reset{}, ExpectInitial{std::nullopt},
                                    Cancel{}, Listen{}, ExpectEvents{{A}}}},
                      SequenceCase{"early_listener_gets_replayed_share_urls_and_they_stay_initial",
                                   {Listen{}, Open{"a"}, Open{"b"}, Register{}, ExpectEvents{{A, B}},
                                    ExpectInitial{AB}}},
                      SequenceCase{"nothing_held_answers_null",
                                   {Register{}, ExpectInitial{std::nullopt}, Listen{}, ExpectEvents{{}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the rest of the plug-in ----

TEST_F(PluginTest, CallsBeforeRegistrationFindNoHandlerAndUnknownMethodsAreNotImplemented) {
    // Before registration the channel has no handler at all, which the library sees as a different
    // result from a method the handler does not know.
    EXPECT_EQ(library.call(QStringLiteral("getInitialMedia")).kind, qm::MethodResult::Kind::NoHandler);
    plugin.registerWith(registry);
    EXPECT_EQ(library.call(QStringLiteral("getLatestMedia")).kind, qm::MethodResult::Kind::NotImplemented);
}

// Being handled and publishing are separate results. The first URL has the share scheme, so it is
// claimed, yet %zz is no valid escape and a message alone makes no item. The sign-in callback
// lacks the share scheme and must be refused, so that it is left for others to handle.
TEST_F(PluginTest, ShareUrlWithoutUsableItemsIsHandledButPublishesNothing) {
    plugin.registerWith(registry);
    EXPECT_TRUE(
        plugin.handleOpen(QStringLiteral("ShareMedia-app.quillmere.dev://s?message=hi&url=%zz"), false));
    EXPECT_FALSE(plugin.handleOpen(QStringLiteral("app.quillmere.dev://login-callback?code=1"), false));
    EXPECT_EQ(library.initialMedia(), std::nullopt);
}

// With an empty identifier the scheme would shrink to "ShareMedia-", which the second URL does
// carry. It must still be refused, so an empty identifier matches nothing rather than a shorter
// prefix.
TEST_F(PluginTest, NoBundleIdentifierMeansNoShareUrl) {
    ShareIntentHostPlugin bare({QString(), kGroup}, pendingShares, access);
    EXPECT_FALSE(bare.handleOpen(shareUrl(QStringLiteral("a")), false));
    EXPECT_FALSE(bare.handleOpen(QStringLiteral("ShareMedia-://s?url=https://a.example"), false));
}

// The share URL is opened last but expected first, while the file and the dropped address keep
// their own order. The https address goes through handleLocalFile() as well and becomes a URL
// item, not a file.
TEST_F(PluginTest, FilesAndDropsBeforeRegistrationWaitInOrder) {
    const QString pdf = qmtest::writeTestFile(QStringLiteral("doc.pdf"), "%PDF");
    plugin.handleLocalFile(QUrl::fromLocalFile(pdf));
    plugin.handleLocalFile(QUrl(QStringLiteral("https://dropped.example/x")));
    plugin.handleOpen(shareUrl(QStringLiteral("a")), false);
    // Waiting files are not touched: access must not be started before registration.
    EXPECT_TRUE(access.calls.isEmpty());
    plugin.registerWith(registry);
    // Share URLs replay first, then files, each its own publish; all stay held until "reset".
    EXPECT_EQ(library.initialMedia(),
              qmtest::mediaJson({item(QStringLiteral("a")), MediaItem::file(pdf),
                                 MediaItem::url(QStringLiteral("https://dropped.example/x"))}));
}

// A start that was granted is paired with a stop, even for the missing file, which yields no item.
// A refused start gets no stop, yet the file is still published if it can be read.
TEST_F(PluginTest, SecurityScopedAccessIsStoppedAlsoWhenNothingIsPublished) {
    plugin.registerWith(registry);
    const QString pdf = qmtest::writeTestFile(QStringLiteral("doc.pdf"), "%PDF");
    const QUrl missing = QUrl::fromLocalFile(pdf + QStringLiteral(".gone"));
    plugin.handleLocalFile(QUrl::fromLocalFile(pdf));
    plugin.handleLocalFile(missing);
    // From here the start is refused, so the third file adds a lone "start" to the log: five
    // entries for three files.
    access.grant = false;
    plugin.handleLocalFile(QUrl::fromLocalFile(pdf));
    const QString file = QUrl::fromLocalFile(pdf).toString();
    EXPECT_EQ(access.calls,
              (QStringList{QStringLiteral("start ") + file, QStringLiteral("stop ") + file,
                           QStringLiteral("start ") + missing.toString(),
                           QStringLiteral("stop ") + missing.toString(), QStringLiteral("start ") + file}));
    // Two entries for the same document: one from the granted call and one from the refused call.
    // The missing file left none, and repeats are not merged.
    EXPECT_EQ(library.initialMedia(), qmtest::mediaJson({MediaItem::file(pdf), MediaItem::file(pdf)}));
}

// Consuming before registration must leave the store alone, because a share taken then would be
// gone from the store with no handler to pass it to. Registration itself does the first lookup.
TEST_F(PluginTest, HandoffWaitsForRegistrationAndIsTakenOnEveryActivation) {
    pendingShares.stored =
        PendingShare{std::nullopt, std::nullopt, QStringLiteral("https://h.example"), std::nullopt};
    plugin.consumePendingHandoff();
    // An empty log shows that the store was not even asked, which is stronger than finding no
    // media.
    EXPECT_TRUE(pendingShares.groups.isEmpty());
    plugin.registerWith(registry);
    EXPECT_EQ(pendingShares.groups, QStringList{kGroup}); // trimmed
    EXPECT_EQ(library.initialMedia(),
              qmtest::mediaJson({MediaItem::url(QStringLiteral("https://h.example"))}));
    // Listening delivers the held address as an event of its own, so the note taken next is
    // checked as the last event rather than the only one.
    library.listen();
    pendingShares.stored = PendingShare{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("note")};
    plugin.consumePendingHandoff();
    EXPECT_EQ(library.events.last(), qmtest::mediaJson({MediaItem::text(QStringLiteral("note"))}));
}

// Emits the application's state signal by hand, with the delegate as the link between that signal
// and the plug-in. Of the four states two are active, so exactly two lookups are expected; going
// inactive or hidden must cause none.
TEST_F(PluginTest, EveryReturnToTheForegroundLooksForAHandoff) {
    qm::host::AppLinksPlugin links;
    qm::host::AppDelegate delegate(plugin, links);
    plugin.registerWith(registry);
    // Registration has already looked once, so the log is emptied to count only the lookups caused
    // by state changes.
    pendingShares.groups.clear();
    for (const Qt::ApplicationState state :
         {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationHidden, Qt::ApplicationActive})
        Q_EMIT qGuiApp->applicationStateChanged(state);
    EXPECT_EQ(pendingShares.groups, (QStringList{kGroup, kGroup}));
}

// A group of nothing but whitespace is empty after trimming, and then neither registration nor an
// explicit consume may ask the store.
TEST_F(PluginTest, BlankGroupReadsNoHandoff) {
    ShareIntentHostPlugin noGroup({kBundle, QStringLiteral(" \n\t")}, pendingShares, access);
    noGroup.registerWith(registry);
    noGroup.consumePendingHandoff();
    EXPECT_TRUE(pendingShares.groups.isEmpty());
}

struct HandoffCase {
    const char* name;
    // Filled by position in the table: type, path, URL, message.
    PendingShare share;
    bool fileExists;                 // "path" names a readable file written by the test
    std::optional<MediaItem> result; // for a file result the path is filled in by the test
};

class HandoffRules : public PluginTest, public ::testing::WithParamInterface<HandoffCase> {};

// The share is stored before registering, since registration is what takes it. One handoff yields
// one item or, where nothing is usable, a null answer.
TEST_P(HandoffRules, ChooseAtMostOneItem) {
    // Copied because the parameter is constant and the path of the written file is known only at
    // run time.
    PendingShare share = GetParam().share;
    std::optional<MediaItem> expected = GetParam().result;
    if (GetParam().fileExists) {
        share.path = qmtest::writeTestFile(QStringLiteral("shared.pdf"), "%PDF");
        // Only a file result carries the path. In "file_type_is_exact" a readable file exists too,
        // but the expected item is a text and must stay as the table gives it.
        if (expected && expected->type == QLatin1String("file"))
            expected->path = *share.path;
    }
    pendingShares.stored = share;
    plugin.registerWith(registry);
    EXPECT_EQ(library.initialMedia(),
              expected ? std::optional(qmtest::mediaJson({*expected})) : std::nullopt);
}

const std::optional<QString> kNone;
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// A readable file wins over the address, and the address over the message, which then only
// accompanies it. In "file_share" all three are present and the file alone comes out, without the
// message. The type must be exactly "file": "File" with a readable path and a note gives the note
// as text. Emptiness is tested without trimming, so "" is passed over while two spaces are a valid
// text. A message equal to the address is dropped. The lone surrogate 0xD800 cannot be written as
// Unicode text, so that handoff publishes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoffRules,
    ::testing::Values(
        HandoffCase{
            "file_share", {s("file"), kNone, s("https://u.example"), s("m")}, true, MediaItem::file({})},
        HandoffCase{"file_share_with_empty_path_falls_back_to_url",
                    {s("file"), s(""), s("https://u.example"), kNone},
                    false,
                    MediaItem::url(s("https://u.example"))},
        HandoffCase{"file_share_with_unreadable_path_falls_back_to_url",
                    {s("file"), s("/no/such/file.pdf"), s("https://u.example"), kNone},
                    false,
                    MediaItem::url(s("https://u.example"))},
        HandoffCase{
            "file_type_is_exact", {s("File"), kNone, kNone, s("note")}, true, MediaItem::text(s("note"))},
        HandoffCase{"path_without_file_type_is_ignored", {s("url"), kNone, kNone, kNone}, true, std::nullopt},
        HandoffCase{"url_with_message",
                    {kNone, kNone, s("https://u.example"), s("see this")},
                    false,
                    MediaItem::url(s("https://u.example"), s("see this"))},
        HandoffCase{"message_equal_to_url_is_dropped",
                    {kNone, kNone, s("https://u.example"), s("https://u.example")},
                    false,
                    MediaItem::url(s("https://u.example"))},
        HandoffCase{"url_is_not_checked_or_trimmed",
                    {kNone, kNone, s(" not a url "), s("")},
                    false,
                    MediaItem::url(s(" not a url "))},
        HandoffCase{"blank_message_is_text", {kNone, kNone, s(""), s("  ")}, false, MediaItem::text(s("  "))},
        HandoffCase{"value_that_is_no_unicode_text_publishes_nothing",
                    {kNone, kNone, QString(QChar(0xD800)) + s("x"), kNone},
                    false,
                    std::nullopt},
        HandoffCase{"nothing_usable", {s("file"), s(""), s(""), s("")}, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program's handoff, read through the real store: every character of it reaches the library.
TEST(PluginWithJsonStore, AHandoffWrittenByAnotherProgramArrivesExactly) {
    const QString base = qmtest::tempRoot() + QStringLiteral("/config");
    qm::host::JsonPendingShareStore store(base, std::chrono::milliseconds(0));
    RecordingAccess access;
    qm::ChannelRegistry registry;
    ShareIntentHostPlugin plugin({kBundle, kGroup}, store, access);
    qmtest::LibrarySide library(registry);
    // Registering and listening come before any file is written, so the two events expected below
    // stem from the two consumePendingHandoff() calls.
    plugin.registerWith(registry);
    library.listen();

    // The raw literal holds JSON escapes: the double backslash before the closing quote is one
    // backslash in the message. Commas, semicolons and that final backslash must all survive the
    // store.
    qmtest::writePendingShareFile(
        base, kGroup,
        R"({"QuillmerePendingShare": {"url": "https://a.example/p;v=1?q=a;b,c", "message": "Read this, then that\\"}})");
    plugin.consumePendingHandoff();
    // Written for the same group as the first handoff. Its event must hold the new message alone,
    // with nothing left over from the earlier address.
    qmtest::writePendingShareFile(base, kGroup,
                                  R"({"QuillmerePendingShare": {"message": "one, two; C:\\dir"}})");
    plugin.consumePendingHandoff();
    EXPECT_EQ(
        library.events,
        (QStringList{qmtest::mediaJson({MediaItem::url(QStringLiteral("https://a.example/p;v=1?q=a;b,c"),
                                                       QStringLiteral("Read this, then that\\"))}),
                     qmtest::mediaJson({MediaItem::text(QStringLiteral("one, two; C:\\dir"))})}));
}

} // namespace
