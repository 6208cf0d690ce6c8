// Sharing a saved address as a generated Markdown or HTML file, as the release program does it: the file is
// written to a private folder and handed to the platform's share with its type. Exits non-zero when the
// handed file, its name or its type is wrong; under valgrind any access to a text freed too early fails the
// run as well.

#include "probe_run.h"

#include "core/utils/link_export_builder.h"
#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/helpers/link_outbound_share_service.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"

#include <QFile>

#include <cstdio>

namespace {

using qmprobe::drainEvents;

constexpr int kRounds = 8;

// The receiving side of the share: what a program pasting the file would find while the share is open.
class ReceivingPlatform final : public qm::OutboundSharePlatform {
public:
    QCoro::Task<qm::ShareSheetResult> shareFiles(QList<qm::SharedFile> files, QString text) override {
        handed = files;
        caption = text;
        contents.clear();
        for (const qm::SharedFile& file : files) {
            QFile f(file.path);
            contents << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
        }
        co_return qm::ShareSheetResult::success;
    }
    QCoro::Task<void> saveFile(QByteArray, QString) override { co_return; }

    QList<qm::SharedFile> handed;
    QString caption;
    QStringList contents;
};

qm::LinkShareSubject subject(int round) {
    qm::LinkShareSubject link;
    // A fresh text every round, as the detail page reads one from the stored link.
    link.id = QStringLiteral("3f2a9c17-") + QString::number(round) + QStringLiteral("-77aa");
    link.title = QStringLiteral("Über Kaffee und Tee, Teil ") + QString::number(round);
    link.url = QStringLiteral("https://example.org/artikel/") + QString::number(round) + QStringLiteral("?q=a&b=c");
    link.sourceType = QStringLiteral("website");
    link.contentSummary = QStringLiteral("Eine kurze Zusammenfassung des Artikels über <Kaffee> & Tee.");
    link.description = QStringLiteral("Der ganze Text des Artikels, Absatz für Absatz. ").repeated(20);
    link.extractedUrls = {{QStringLiteral("https://example.org/quelle"), QStringLiteral("Die Quelle")}};
    return link;
}

QCoro::Task<int> run(QString tempDir) {
    qm::LocalFileService files([tempDir] { return tempDir; });
    ReceivingPlatform platform;
    qm::LinkOutboundShareService::Platform wiring;
    wiring.files = &platform;
    wiring.tempDir = [tempDir] { return tempDir; };
    qm::LinkOutboundShareService service(files, std::move(wiring));
    const qm::LinkShareExportSectionTitles titles{QStringLiteral("Link"), QStringLiteral("Zusammenfassung"),
                                                  QStringLiteral("Inhalt"), QStringLiteral("Verwandte Links")};
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool markdown = round % 2 == 0;
        const qm::LinkShareSubject link = subject(round);
        const qm::LinkShareOutboundMode mode =
            markdown ? qm::LinkShareOutboundMode::exportMarkdown : qm::LinkShareOutboundMode::exportHtml;
        const QString expected = markdown ? qm::buildMarkdownExport(link, titles) : qm::buildHtmlExport(link, titles);
        const QString suffix = markdown ? QStringLiteral(".md") : QStringLiteral(".html");
        const QString mimeType = markdown ? QStringLiteral("text/markdown") : QStringLiteral("text/html");
        platform.handed.clear();
        const bool shared = co_await service.share(link, mode, titles);
        drainEvents();
        if (!shared || platform.handed.size() != 1) {
            std::fprintf(stderr, "round %d: the export was not handed over\n", round);
            ++failures;
            continue;
        }
        const qm::SharedFile& file = platform.handed.front();
        if (!file.path.endsWith(suffix) || !file.path.contains(QStringLiteral("quillmere_share_3f2a9c17_"))) {
            std::fprintf(stderr, "round %d: handed file named %s\n", round, qPrintable(file.path));
            ++failures;
        }
        if (file.mimeType != mimeType) {
            std::fprintf(stderr, "round %d: handed as %s, not %s\n", round, qPrintable(file.mimeType),
                         qPrintable(mimeType));
            ++failures;
        }
        if (platform.contents.value(0) != expected || !platform.caption.isEmpty()) {
            std::fprintf(stderr, "round %d: the handed file does not hold the export\n", round);
            ++failures;
        }
    }
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    return qmprobe::runProbe(argc, argv, "export share probe", kRounds, [](QString tempDir) { return run(std::move(tempDir)); });
}
