// The editor's file over the container: the size limit, the picker, a shared temporary copy and a replaced
// file, and hashing a large file off the event loop.

#include "editor_container_fixture.h"

#include "support/run_task.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using qmtest::EditorContainerTest;

// The file already lies in media/ before the editor opens, as a shared file would, and the prefill
// carries only its path relative to the documents folder. The same prefill is then used twice with
// different files: a.png is cancelled and must go, b.png is saved and must stay.
TEST_F(EditorContainerTest, ATemporaryCopyIsDeletedWhenTheEditorClosesUnsavedAndKeptWhenSaved) {
    QDir().mkpath(documents() + QStringLiteral("/media"));
    const auto stored = [this](const QString& name) {
        QFile file(documents() + QStringLiteral("/media/") + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("image bytes");
        return QStringLiteral("media/") + name;
    };
    qm::PendingAddLinkPrefill prefill;
    prefill.attachmentPath = stored(QStringLiteral("a.png"));
    prefill.hasAttachment = true;
    prefill.sourceType = QStringLiteral("image");
    {
        qm::LinkEditorViewModel& vm = editor(std::nullopt, prefill);
        EXPECT_TRUE(vm.fileMode());
        EXPECT_FALSE(vm.showModeControl());
        EXPECT_EQ(vm.fileName(), QStringLiteral("a.png"));
        EXPECT_EQ(vm.extensionLabel(), QStringLiteral("PNG"));
        // "image bytes" is 11 characters, one byte each, so the form shows 11 B.
        EXPECT_EQ(vm.sizeText(), QStringLiteral("11 B"));
        vm.cancel();
        close(vm);
    }
    // The deletion is polled for because it may land after close() has returned.
    EXPECT_TRUE(
        qmtest::waitFor([&] { return !QFile::exists(documents() + QStringLiteral("/media/a.png")); }));

    prefill.attachmentPath = stored(QStringLiteral("b.png"));
    {
        qm::LinkEditorViewModel& vm = editor(std::nullopt, prefill);
        saveAndSettle(vm);
        close(vm);
    }
    // That something does not happen cannot be waited for, so the event loop runs for 50 ms to let
    // a late deletion show itself before the check.
    QTest::qWait(50);
    EXPECT_TRUE(QFile::exists(documents() + QStringLiteral("/media/b.png")));
    const QList<qm::LinkEntity> all = allLinks();
    // A single row also proves that the cancelled editor stored nothing for a.png.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().localMediaPath(), QStringLiteral("media/b.png"));
    EXPECT_EQ(all.first().sourceType(), QStringLiteral("image"));
    EXPECT_TRUE(all.first().contentHash().has_value());
}

TEST_F(EditorContainerTest, AReplacedFileOfAnEditedLinkIsDeleted) {
    QDir().mkpath(documents() + QStringLiteral("/documents"));
    QFile old(documents() + QStringLiteral("/documents/old.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF old");
    old.close();
    store(QStringLiteral("f1"), [](qm::LinkEntity::Fields& f) {
        // With no address and a local path the link is a file link, so the editor opens in file
        // mode, as checked below.
        f.url.reset();
        f.contentHash = QStringLiteral("old-hash");
        f.sourceType = QStringLiteral("document_pdf");
        f.localMediaPath = QStringLiteral("documents/old.pdf");
    });
    qm::LinkEditorViewModel& vm = editor(QStringLiteral("f1"));
    EXPECT_TRUE(vm.fileMode());
    EXPECT_EQ(vm.pageTitle(), QStringLiteral("Edit File"));
    vm.removeAttachment();
    settle(vm);
    qmtest::runTask(vm.fileChosen(pickedFile(QStringLiteral("new.png"), 2048), 0));
    EXPECT_TRUE(vm.hasAttachment());
    // The assertion guards the next line, which dereferences the optional.
    ASSERT_TRUE(vm.pickedPath().has_value());
    EXPECT_TRUE(QFile::exists(*vm.pickedPath())) << vm.pickedPath()->toStdString();
    saveAndSettle(vm);
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty())
        << prompter.snackBarTexts().join(QStringLiteral(" | ")).toStdString();
    const qm::LinkEntity after = *read(QStringLiteral("f1"));
    EXPECT_EQ(after.sourceType(), QStringLiteral("image")) << "a new file sets the type";
    ASSERT_TRUE(after.localMediaPath().has_value());
    EXPECT_TRUE(after.localMediaPath()->startsWith(QStringLiteral("media/")));
    EXPECT_NE(after.contentHash(), QStringLiteral("old-hash"));
    // The old file is looked for only after the save, once the stored link already points to the
    // new one under media/.
    EXPECT_FALSE(QFile::exists(documents() + QStringLiteral("/documents/old.pdf")));
}

// Ten mebibytes are 10 * 1024 * 1024 = 10485760 bytes. A file of 10485761 is refused with a
// message, and the same editor then takes one of exactly 10485760, so a refusal does not block the
// next choice.
TEST_F(EditorContainerTest, TheFileLimitIsTenMebibytes) {
    qm::LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    qmtest::runTask(vm.fileChosen(pickedFile(QStringLiteral("big.pdf"), 10485761), 0));
    EXPECT_FALSE(vm.hasAttachment());
    // last() needs a non-empty list, so the test stops here if no message came.
    ASSERT_FALSE(prompter.snackBars.isEmpty());
    EXPECT_EQ(prompter.snackBars.last().text, QStringLiteral("File is too large (max 10 MB)"));
    qmtest::runTask(vm.fileChosen(pickedFile(QStringLiteral("exact.pdf"), 10485760), 0));
    EXPECT_TRUE(vm.hasAttachment());
    EXPECT_EQ(vm.sizeText(), QStringLiteral("10.0 MB"));
    EXPECT_TRUE(vm.showAttachmentNote());
}

TEST_F(EditorContainerTest, ThePickerTakesTenMebibytesAndRefusesOneByteMore) {
    qm::LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    // One answer is meant for each pickFile() below, in this order: one byte too many, a cancelled
    // dialog (nullopt), and exactly the limit.
    platform.openAnswers = {pickedFile(QStringLiteral("over.pdf"), 10485761), std::nullopt,
                            pickedFile(QStringLiteral("limit.pdf"), 10485760)};
    vm.pickFile();
    settle(vm);
    EXPECT_FALSE(vm.hasAttachment());
    // The whole list is compared, so a second message for the same refusal would fail as well.
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("File is too large (max 10 MB)")});
    vm.pickFile(); // cancelled
    settle(vm);
    EXPECT_FALSE(vm.hasAttachment());
    vm.pickFile();
    settle(vm);
    EXPECT_TRUE(vm.hasAttachment());
    EXPECT_EQ(vm.fileName(), QStringLiteral("limit.pdf"));
    EXPECT_EQ(vm.extensionLabel(), QStringLiteral("PDF"));
}

// Hashing the largest file a save takes runs off the event loop: a 5 ms timer keeps firing meanwhile.
TEST_F(EditorContainerTest, HashingATenMebibyteFileLeavesTheWindowResponsive) {
    const QString path = pickedFile(QStringLiteral("large.pdf"), 10485760);
    {
        QFile file(path);
        // ReadWrite does not truncate, so the ten chunks overwrite the file in place: 10 * 1048576
        // = 10485760 bytes, still exactly at the limit and therefore accepted.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray chunk(1 << 20, 'q');
        for (int i = 0; i < 10; ++i)
            file.write(chunk);
    }
    qm::LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    qmtest::runTask(vm.fileChosen(path, 0));
    int ticks = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceLast;
    // The clock starts before the ticker, so the first measured gap reaches back to this point.
    sinceLast.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        // restart() returns the milliseconds since the previous tick and starts the next gap in
        // one step.
        longestGapMs = std::max(longestGapMs, sinceLast.restart());
    });
    ticker.start(5);
    QElapsedTimer total;
    total.start();
    saveAndSettle(vm);
    const qint64 elapsed = total.elapsed();
    ticker.stop();
    ASSERT_EQ(allLinks().size(), 1);
    EXPECT_TRUE(allLinks().first().contentHash().has_value());
    std::printf("[ perf     ] 10 MiB file save: %lld ms, %d ticks of 5 ms, longest gap %lld ms\n",
                static_cast<long long>(elapsed), ticks, static_cast<long long>(longestGapMs));
    // Without a single tick longestGapMs would stay 0 and the next check would pass without having
    // measured anything.
    EXPECT_GT(ticks, 0);
    // The bound is far above the 5 ms interval, so ordinary scheduling delays pass while a hash
    // run on the event loop for longer than that would show as one long gap.
    EXPECT_LT(longestGapMs, 250) << "the event loop stalled";
}

} // namespace
