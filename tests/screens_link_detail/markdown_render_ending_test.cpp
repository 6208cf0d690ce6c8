// The render workers of the detail page never outlive the application: a program that ends with renders in
// flight, whether its event loop ran or not, ends cleanly, and a render asked for while the application closes
// is refused. The program is this test executable, run again as a child with the case that ends so.
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_render_job.h"
#include "presentation/view_models/link_detail/markdown_render_pool.h"
#include "presentation/view_models/link_detail/markdown_split_job.h"
#include "support/child_environment.h"
#include "support/hostile_markdown.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

constexpr char kEndingVariable[] = "QM_RENDER_ENDING";

// Run as a child only: the text is being rendered when the program ends, by the end of its event loop
// ("exec") or with no event loop at all ("plain").
TEST(MarkdownRenderEndingChild, EndsWithRendersInFlight) {
    const QByteArray how = qgetenv(kEndingVariable);
    if (how.isEmpty())
        GTEST_SKIP() << "a child program of MarkdownRenderEndingTest";
    // Never freed: it still renders when the application goes.
    auto* blocks = new qm::MarkdownBlocksModel;
    blocks->setLayoutWidth(600);
    blocks->setText(hostile_markdown::article(120'000), true);
    ASSERT_TRUE(waitFor([&] { return blocks->count() > 10 && blocks->isReady(0); }, 60000));
    for (int row = 0; row < blocks->count(); ++row)
        blocks->picture(row);
    if (how == "plain")
        return;

    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The application closes: a rendering asked for now is refused, and none runs.
    auto delivered = std::make_shared<std::atomic<int>>(0);
    auto job = std::make_shared<qm::MarkdownRenderJob>(
        qm::MarkdownSplitJob::piecesOf(hostile_markdown::article(60'000), true),
        qm::MarkdownRenderSettings{{}, 600, Qt::black, 1}, [delivered](qm::MarkdownRenderResult) { ++*delivered; });
    job->ask(0, true);
    EXPECT_FALSE(qm::MarkdownRenderPool::run([] {}));
    QThread::msleep(300);
    EXPECT_EQ(delivered->load(), 0) << "a rendering ran after the event loop ended";
}

// How the child program ends, and which of the runs of that ending it is: a race shows in some runs only.
class MarkdownRenderEndingRuns : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(MarkdownRenderEndingRuns, AProgramEndingWithRendersInFlightEndsCleanlyWithOrWithoutItsEventLoop) {
    if (!qgetenv(kEndingVariable).isEmpty())
        GTEST_SKIP() << "the child runs its own case only";
    const char* how = std::get<0>(GetParam());
    QProcess child;
    QProcessEnvironment environment = childTestEnvironment();
    environment.insert(QString::fromLatin1(kEndingVariable), QString::fromLatin1(how));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MarkdownRenderEndingChild.*")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.right(4000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.right(4000).toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.right(4000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, MarkdownRenderEndingRuns,
                         ::testing::Combine(::testing::Values("plain", "exec"), ::testing::Range(0, 6)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                             return std::string(std::get<0>(info.param)) + "Run" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(MarkdownRenderEndingTest, WorkAskedForWhileTheApplicationClosesIsRefusedUntilItsEventLoopTurnsAgain) {
    if (!qgetenv(kEndingVariable).isEmpty())
        GTEST_SKIP() << "the child runs its own case only";
    QCoreApplication* app = QCoreApplication::instance();
    std::atomic<int> ran{0};
    ASSERT_TRUE(qm::MarkdownRenderPool::run([&ran] { ++ran; }));
    ASSERT_TRUE(waitFor([&] { return ran.load() == 1; }));
    ASSERT_TRUE(QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(qm::MarkdownRenderPool::run([&ran] { ++ran; })) << "work was taken after the quit";
    QThread::msleep(100);
    EXPECT_EQ(ran.load(), 1);
    // A program that goes on after its loop ended runs the loop again: work is taken again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(qm::MarkdownRenderPool::run([&ran] { ++ran; }));
    EXPECT_TRUE(waitFor([&] { return ran.load() == 2; }));
}

} // namespace
} // namespace qmtest
