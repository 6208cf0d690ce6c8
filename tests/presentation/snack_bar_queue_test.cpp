#include "presentation/base/snack_bar_queue.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "support/fake_clock.h"
#include "support/language_switch.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

TEST(SnackBarQueueTest, ShowsOneNoticeAtATimeInOrder) {
    qmtest::FakeClock clock;
    SnackBarQueue queue;
    queue.setClock(clock);
    queue.show("first");
    queue.show("second", true);
    EXPECT_EQ(queue.text(), "first");
    EXPECT_EQ(queue.pendingCount(), 1);
    clock.advance(std::chrono::milliseconds(SnackBarQueue::plainMs - 1));
    EXPECT_EQ(queue.text(), "first");
    clock.advance(1ms);
    EXPECT_EQ(queue.text(), "second");
    EXPECT_TRUE(queue.isError());
    queue.dismiss();
    EXPECT_FALSE(queue.isShowing());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(SnackBarQueueTest, AnActionRunsOnceAndShowsTheNextNotice) {
    qmtest::FakeClock clock;
    SnackBarQueue queue;
    queue.setClock(clock);
    int runs = 0;
    queue.enqueue({"Link exists", false, "Re-process", [&] { ++runs; }});
    queue.show("after");
    EXPECT_EQ(queue.actionLabel(), "Re-process");
    // A notice with an action stays longer than a plain one.
    clock.advance(std::chrono::milliseconds(SnackBarQueue::plainMs));
    EXPECT_EQ(queue.text(), "Link exists");
    queue.triggerAction();
    queue.triggerAction(); // already the next notice, which has no action
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.text(), "after");
}

TEST(SnackBarQueueTest, ANoticeThatKnowsItsWordingFollowsALanguageChangeAndOthersStay) {
    qmtest::FakeClock clock;
    SnackBarQueue queue;
    queue.setClock(clock);
    const auto word = [] { return L10n::instance().current().detailReProcessSuccess(); };
    queue.enqueue({word(), false, {}, {}, word});
    queue.show(QStringLiteral("As written"));
    QSignalSpy changed(&queue, &SnackBarQueue::currentChanged);
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(queue.text(), L10n::instance().current().detailReProcessSuccess());
    queue.dismiss();
    EXPECT_EQ(queue.text(), QStringLiteral("As written"));
}

// Most notices are raised as the words of the moment, with no way to word them given: those the catalogue
// worded (plain, with texts filled in, with a sentence of the catalogue filled in, an action's label) follow
// a change of language while shown all the same; words from elsewhere stay as they are.
TEST(SnackBarQueueTest, ANoticeWordedFromTheCatalogueFollowsALanguageChangeWithoutAWayToWordIt) {
    using Words = std::function<QString(const AppLocalizations&)>;
    struct Case {
        const char* name;
        Words text;
        Words action;
    };
    const QString path = QStringLiteral("/home/ada/Documents/notes.pdf");
    const QList<Case> cases{
        {"plain", [](const AppLocalizations& t) { return t.authSignInAddressCopied(); }, {}},
        // "Copied to clipboard" is the text of several messages, worded apart in German: the first of
        // them in the catalogue's order words it, on every run alike.
        {"a text several messages share", [](const AppLocalizations& t) { return t.devDiagCopied(); }, {}},
        {"a path filled in", [path](const AppLocalizations& t) { return t.shareSheetSavedTo(path); }, {}},
        {"a sentence filled in",
         [](const AppLocalizations& t) { return t.profileProviderConnectFailed(t.errorNoConnection()); }, {}},
        {"an action", [](const AppLocalizations& t) { return t.detailShowInFolder(); },
         [](const AppLocalizations& t) { return t.detailShowInFolder(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::FakeClock clock;
        SnackBarQueue queue;
        queue.setClock(clock);
        SnackBarMessage notice;
        notice.text = c.text(L10n::instance().current());
        if (c.action) {
            notice.actionLabel = c.action(L10n::instance().current());
            notice.action = [] {};
        }
        queue.enqueue(notice);
        qmtest::InterfaceLanguage language;
        QList<QByteArray> properties{"text"};
        if (c.action)
            properties << "actionLabel";
        const QList<QVariant> german = qmtest::expectWordedAgain(queue, properties, language);
        EXPECT_EQ(german.at(0).toString(), c.text(L10n::instance().current()));
        if (c.action)
            EXPECT_EQ(german.at(1).toString(), c.action(L10n::instance().current()));
    }
    SnackBarQueue queue;
    queue.show(QStringLiteral("Ada's notes"));
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    EXPECT_EQ(queue.text(), QStringLiteral("Ada's notes"));
}

} // namespace

// A notice that stays until dismissed outlives every hide timer; closing it shows the next one.
TEST(SnackBarQueueTest, ANoticeThatStaysIsHiddenOnlyByTheUser) {
    qmtest::FakeClock clock;
    SnackBarQueue queue;
    queue.setClock(clock);
    qm::SnackBarMessage notice;
    notice.text = QStringLiteral("You were signed out");
    queue.enqueueUntilDismissed(notice);
    queue.show(QStringLiteral("next"));
    clock.advance(std::chrono::milliseconds(SnackBarQueue::actionMs * 10));
    EXPECT_TRUE(queue.isShowing());
    EXPECT_EQ(queue.text(), QStringLiteral("You were signed out"));
    queue.dismiss();
    EXPECT_EQ(queue.text(), QStringLiteral("next"));
    clock.advance(std::chrono::milliseconds(SnackBarQueue::plainMs));
    EXPECT_FALSE(queue.isShowing());
}
