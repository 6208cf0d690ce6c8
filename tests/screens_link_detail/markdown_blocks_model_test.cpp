// The pieces of a text: a text replaced while the one before is still being cut shows only the latest, and a
// model destroyed while its text is being cut is never called by the worker that cuts it.
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "support/hostile_markdown.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

// Ends the render pool as the application does before it quits: every piece of work queued is done (and has
// posted what it hands over) when this returns. Work is taken again once the event loop turns, which the
// application's own posted calls stand for here (what the work posted to its models stays queued).
bool finishRenderWork() {
    QCoreApplication* app = QCoreApplication::instance();
    const bool ended = QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
    QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    return ended;
}

TEST(MarkdownBlocksModelTest, TwoLongTextsSetBackToBackShowTheLatestAndTheModelGoesBeforeTheCuttingEnds) {
    const QString first = QStringLiteral("First text.\n\n") + hostile_markdown::article(30'000);
    const QString second = QStringLiteral("Second text.\n\n") + hostile_markdown::article(2'000'000);
    auto model = std::make_unique<qm::MarkdownBlocksModel>();
    model->setText(first, true);
    // The first text is cut, and its pieces are on their way to the window's thread.
    ASSERT_TRUE(finishRenderWork());
    model->setText(second, true);
    // The first text's pieces arrive while the second is being cut: they are not shown.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->sourcePiece(0).startsWith(QStringLiteral("First"))) << "the text replaced came back";
    // The model goes while the second text is being cut; the cutting ends after it, calling nobody.
    model.reset();
    ASSERT_TRUE(finishRenderWork());
    QCoreApplication::processEvents();

    // Set back to back and left to arrive: the latest text is shown, whole.
    model = std::make_unique<qm::MarkdownBlocksModel>();
    model->setText(first, true);
    model->setText(second, true);
    ASSERT_TRUE(waitFor([&] { return model->count() > 0; }, 120000));
    EXPECT_TRUE(model->sourcePiece(0).startsWith(QStringLiteral("Second")));
    EXPECT_GT(model->count(), 100);
}

} // namespace
} // namespace qmtest
