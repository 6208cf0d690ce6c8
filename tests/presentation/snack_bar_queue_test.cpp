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

// A notice raised as plain text stays as it was raised, whatever its words: a team or a file may carry the
// name of a message, and only the code that raised the notice knows what is a name. Those that word
// themselves follow.
TEST(SnackBarQueueTest, ANoticeRaisedAsPlainTextIsNeverReworded) {
    const QList<QString> texts{
        L10n::instance().current().authSignInAddressCopied(),
        L10n::instance().current().moveCopySuccessMove(QStringLiteral("Support")),
        QStringLiteral("Ada's notes"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        qmtest::FakeClock clock;
        SnackBarQueue queue;
        queue.setClock(clock);
        SnackBarMessage notice;
        notice.text = text;
        notice.actionLabel = L10n::instance().current().detailShowInFolder();
        notice.action = [] {};
        queue.enqueue(notice);
        qmtest::InterfaceLanguage language;
        language.switchTo("de");
        EXPECT_EQ(queue.text(), text);
        EXPECT_EQ(queue.actionLabel(), QStringLiteral("Show in folder"));
    }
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
