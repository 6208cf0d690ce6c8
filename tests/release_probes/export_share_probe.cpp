// Sharing a saved address as a generated Markdown or HTML file, as the release program does it on a desktop:
// the share options sheet offers the modes, the chosen export is written to a private folder, the desktop's
// share sheet offers "Save as…" and the save dialog names the target, which receives a copy. Every answer comes
// after a turn of the event loop, deferred deletions included, as a sheet or a dialog answers; so what the
// share holds across those waits (the link's texts, the generated file, the chosen target) must still be there
// when it goes on. Exits non-zero when the saved file, its suggested name or the outcome is wrong; under
// valgrind any access to a value freed too early fails the run as well.

#include "probe_run.h"

#include "core/utils/link_export_builder.h"
#include "core/utils/link_share_messages.h"
#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/desktop_share_sheet.h"
#include "presentation/helpers/link_outbound_share_service.h"
#include "presentation/helpers/link_share_launcher.h"
#include "presentation/helpers/prompter_link_share_ui.h"

#include <QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using qmprobe::drainEvents;

constexpr int kRounds = 8;

// A turn of the event loop with the deferred deletions, as a sheet or a dialog takes before it answers.
QCoro::Task<void> aTurn() {
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(1ms);
    co_await turn;
    drainEvents(5);
}

// The person at the sheets: the export of the round in the options sheet, then "Save as…" in the share sheet.
class ChoosingPrompter final : public qm::Prompter {
public:
    QCoro::Task<bool> confirm(qm::ConfirmRequest) override { co_return false; }
    void showSnackBar(qm::SnackBarMessage message) override { snackBars << message.text; }
    void showContextMenu(QList<qm::AdaptiveMenuItem>, QPointF) override {}
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest sheet) override {
        co_await aTurn();
        const QList<qm::SheetChoice>& choices = sheet.choices;
        for (qsizetype i = 0; i < choices.size(); ++i) {
            if (choices.at(i).label == wanted || choices.at(i).icon == QLatin1String("save_alt"))
                co_return int(i);
        }
        co_return std::nullopt;
    }

    QString wanted; // the label of the mode to choose
    QStringList snackBars;
};

// The save dialog: a target in the private folder, named like the suggested file.
class SavingPlatform final : public qm::PlatformActions {
public:
    void copyText(const QString&) override {}
    QString clipboardText() const override { return {}; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString suggestedName, QStringList) override {
        co_await aTurn();
        suggested = suggestedName;
        co_return folder + QStringLiteral("/saved-") + suggestedName;
    }
    QStringList ownFileRoots() const override { return {}; }

    QString folder;
    QString suggested;

protected:
    bool launchUrl(const QUrl&) override { return false; }
};

qm::LinkShareSubject subject(int round) {
    qm::LinkShareSubject link;
    // A fresh text every round, as the page reads one from the stored link.
    link.id = QStringLiteral("3f2a9c17-") + QString::number(round) + QStringLiteral("-77aa");
    link.title = QStringLiteral("Über Kaffee und Tee, Teil ") + QString::number(round);
    link.url = QStringLiteral("https://example.org/artikel/") + QString::number(round) + QStringLiteral("?q=a&b=c");
    link.sourceType = QStringLiteral("website");
    link.contentSummary = QStringLiteral("Eine kurze Zusammenfassung des Artikels über <Kaffee> & Tee.");
    link.description = QStringLiteral("Der ganze Text des Artikels, Absatz für Absatz. ").repeated(20);
    link.extractedUrls = {{QStringLiteral("https://example.org/quelle"), QStringLiteral("Die Quelle")}};
    return link;
}

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QCoro::Task<int> run(QString tempDir) {
    qm::LocalFileService files([tempDir] { return tempDir; });
    ChoosingPrompter prompter;
    SavingPlatform platform;
    platform.folder = tempDir;
    qm::DesktopShareSheet sheet(prompter, platform);
    qm::LinkOutboundShareService::Platform wiring;
    wiring.textShare = &sheet;
    wiring.files = &sheet;
    wiring.tempDir = [tempDir] { return tempDir; };
    qm::LinkOutboundShareService service(files, std::move(wiring));
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool markdown = round % 2 == 0;
        const qm::LinkShareOutboundMode mode =
            markdown ? qm::LinkShareOutboundMode::exportMarkdown : qm::LinkShareOutboundMode::exportHtml;
        prompter.wanted = qm::PrompterLinkShareUi::labelFor(mode);
        prompter.snackBars.clear();
        platform.suggested.clear();
        const qm::LinkShareSubject link = subject(round);
        auto ui = std::make_unique<qm::PrompterLinkShareUi>(prompter);
        const qm::LinkShareExportSectionTitles titles = qm::linkShareExportSectionTitles(ui->messages());
        const QString expected = markdown ? qm::buildMarkdownExport(link, titles) : qm::buildHtmlExport(link, titles);
        const QString suffix = markdown ? QStringLiteral(".md") : QStringLiteral(".html");

        co_await qm::launchLinkShare(QPointer<qm::LinkShareUi>(ui.get()), link, &service);
        drainEvents();
        if (!platform.suggested.endsWith(suffix) || !platform.suggested.startsWith(QStringLiteral("quillmere_share_3f2a9c17_"))) {
            std::fprintf(stderr, "round %d: the file was offered as %s\n", round, qPrintable(platform.suggested));
            ++failures;
            continue;
        }
        const QString saved = tempDir + QStringLiteral("/saved-") + platform.suggested;
        // The one notice a save gives is where the file went.
        if (prompter.snackBars != QStringList{QStringLiteral("Saved to ") + saved}) {
            std::fprintf(stderr, "round %d: the share said %s\n", round, qPrintable(prompter.snackBars.join(u'|')));
            ++failures;
        }
        if (contentOf(saved) != expected) {
            std::fprintf(stderr, "round %d: the saved file does not hold the export\n", round);
            ++failures;
        }
    }
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    return qmprobe::runProbe(argc, argv, "export share probe", kRounds, [](QString tempDir) { return run(std::move(tempDir)); });
}
