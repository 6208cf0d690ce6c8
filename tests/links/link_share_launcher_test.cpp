/*
 * Checks how launchLinkShare joins a share sheet to a sharer. It offers the subject's modes
 * through the UI, passes the chosen mode and the localized headings to the sharer, and shows a
 * failure message when the sharer returns false. Both sides are fakes that record their input and
 * reply with values set by the test before launch.
 */
#include "core/utils/link_share_messages.h"
#include "core/utils/link_share_subject.h"
#include "presentation/helpers/link_share_launcher.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Fixed English texts, so the tests can compare the headings and the failure message literally.
class EnglishShareMessages final : public LinkShareMessages {
public:
    QString linkShareFailed() const override { return QStringLiteral("Could not share. Try again."); }
    QString linkShareExportHeadingUrl() const override { return QStringLiteral("Link"); }
    QString linkShareExportHeadingSummary() const override { return QStringLiteral("Summary"); }
    QString linkShareExportHeadingContent() const override { return QStringLiteral("Content"); }
    QString linkShareExportHeadingExtractedUrls() const override { return QStringLiteral("Related links"); }
};

// A choice left empty behaves like a sheet closed without picking. The offered modes are recorded
// before the reply, so they can be checked either way.
class FakeShareUi final : public LinkShareUi {
public:
    const LinkShareMessages& messages() const override { return m_messages; }
    QCoro::Task<std::optional<LinkShareOutboundMode>>
    chooseShareMode(QList<LinkShareOutboundMode> modes) override {
        offered = modes;
        co_return choice;
    }
    void showShareFailed() override { snackBars << m_messages.linkShareFailed(); }

    std::optional<LinkShareOutboundMode> choice;
    QList<LinkShareOutboundMode> offered;
    QStringList snackBars;

private:
    EnglishShareMessages m_messages;
};

class FakeSharer final : public LinkOutboundSharer {
public:
    QCoro::Task<bool> share(LinkShareSubject link, LinkShareOutboundMode mode,
                            LinkShareExportSectionTitles titles) override {
        // Recorded before onShare runs, so the call is counted even if the callback destroys the
        // UI. Only the last heading is kept, as a sample that the texts came from the UI's
        // messages.
        calls.push_back({link.id, mode, titles.extractedUrls});
        if (onShare)
            onShare();
        co_return answer;
    }
    struct Call {
        QString linkId;
        LinkShareOutboundMode mode;
        QString relatedHeading;
    };
    std::vector<Call> calls;
    bool answer = true;
    // Runs while the launcher is waiting for the share, which lets a test change the world in the
    // middle of it.
    std::function<void()> onShare;
};

LinkShareSubject webLink() {
    LinkShareSubject link;
    link.id = QStringLiteral("l1");
    link.title = QStringLiteral("Page");
    link.url = QStringLiteral("https://example.com");
    link.sourceType = QStringLiteral("website");
    return link;
}

} // namespace

TEST(LaunchLinkShare, RunsTheChosenModeWithLocalizedHeadings) {
    FakeShareUi ui;
    FakeSharer sharer;
    ui.choice = LinkShareOutboundMode::exportHtml;
    qmtest::runTask(launchLinkShare(&ui, webLink(), &sharer));
    // The web link has a title and a url but no local file, so no file modes are offered.
    EXPECT_EQ(ui.offered, (QList<LinkShareOutboundMode>{LinkShareOutboundMode::linkWithTitle,
                                                        LinkShareOutboundMode::exportMarkdown,
                                                        LinkShareOutboundMode::exportHtml}));
    ASSERT_EQ(sharer.calls.size(), 1u);
    EXPECT_EQ(sharer.calls[0].linkId, QStringLiteral("l1"));
    EXPECT_EQ(sharer.calls[0].mode, LinkShareOutboundMode::exportHtml);
    EXPECT_EQ(sharer.calls[0].relatedHeading, QStringLiteral("Related links"));
    EXPECT_TRUE(ui.snackBars.isEmpty());
}

TEST(LaunchLinkShare, DismissedSheetRunsNothing) {
    FakeShareUi ui;
    FakeSharer sharer;
    // No choice was set, so the launcher must end without a share and without an error message.
    qmtest::runTask(launchLinkShare(&ui, webLink(), &sharer));
    EXPECT_TRUE(sharer.calls.empty());
    EXPECT_TRUE(ui.snackBars.isEmpty());
}

TEST(LaunchLinkShare, FailedShareShowsSnackBarOnlyWhileTheScreenExists) {
    FakeShareUi ui;
    FakeSharer sharer;
    sharer.answer = false;
    ui.choice = LinkShareOutboundMode::linkWithTitle;
    qmtest::runTask(launchLinkShare(&ui, webLink(), &sharer));
    EXPECT_EQ(ui.snackBars, QStringList{QStringLiteral("Could not share. Try again.")});

    // Allocated by hand because the share callback deletes it, and it must not be deleted again.
    // The callback is therefore good for one launch only.
    auto* closing = new FakeShareUi;
    closing->choice = LinkShareOutboundMode::linkWithTitle;
    // The sharer still answers false, so the launcher reaches its failure path with the UI already
    // gone and has to notice that before showing a message.
    sharer.onShare = [closing] { delete closing; };
    EXPECT_NO_FATAL_FAILURE(qmtest::runTask(launchLinkShare(closing, webLink(), &sharer)));
    // One call from each half of the test, as both use the same sharer.
    EXPECT_EQ(sharer.calls.size(), 2u);
}
