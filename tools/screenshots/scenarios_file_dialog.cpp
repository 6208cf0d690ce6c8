#include "scenarios.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace qmshots {

namespace {

// A folder of exports in the private home, the same in every run: two folders, three exports and a note that
// the JSON filter leaves out, each changed at a fixed time.
QVariantMap exportsFolder(FixtureLibrary&, QObject*) {
    const QString folder = QDir::homePath() + QStringLiteral("/Documents/Exports");
    const struct {
        const char* name;
        int bytes; // -1: a folder
        int day;
    } entries[] = {
        {"Archive 2025", -1, 2},
        {"Team exports", -1, 9},
        {"quillmere-links-export-20260105T081500Z.json", 48211, 5},
        {"quillmere-links-export-20260112T174000Z.json", 51872, 12},
        {"reading-list-backup.json", 6408, 14},
        {"notes.txt", 312, 14},
    };
    for (const auto& entry : entries) {
        const QString path = folder + u'/' + QString::fromUtf8(entry.name);
        const QDateTime changed(QDate(2026, 1, entry.day), QTime(9, 30));
        if (entry.bytes < 0) {
            // A folder's time is set through the system: Qt opens files only.
            QDir().mkpath(path);
            const timespec when[2] = {{changed.toSecsSinceEpoch(), 0}, {changed.toSecsSinceEpoch(), 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0);
            continue;
        }
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(entry.bytes, ' '));
            file.close();
        }
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(changed, QFileDevice::FileModificationTime);
            file.close();
        }
    }
    return {{QStringLiteral("folder"), folder}};
}

// The program's own file dialog over the exports folder, as the export or the import opens it.
QByteArray filePrompt(const QByteArray& chooser, const QByteArray& afterOpen = {}) {
    return QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
Rectangle {
    id: root
    required property string folder
    color: Theme.scheme.surface
    FilePrompt {
        chooser: FileChooser {
            folder: root.folder
            nameFilters: ["JSON (*.json)"]
            )qml") + chooser + QByteArrayLiteral(R"qml(
        }
        Component.onCompleted: open()
        onOpened: { )qml") + afterOpen + QByteArrayLiteral(R"qml( }
    }
}
)qml");
}

} // namespace

QList<Scenario> fileDialogScenarios() {
    return {
        {QStringLiteral("file_dialog_open"), filePrompt(R"qml(title: L10n.catalog.linksImportPickFile
            fileName: "reading-list-backup.json")qml"),
         exportsFolder},
        {QStringLiteral("file_dialog_save"), filePrompt(R"qml(title: L10n.catalog.linksExportButton
            saving: true
            fileName: "quillmere-links-export-20260115T093000Z.json")qml"),
         exportsFolder},
        // The suggested name's part deleted and Save pressed: the extension alone is refused with a sentence.
        {QStringLiteral("file_dialog_save_no_name"), filePrompt(R"qml(title: L10n.catalog.linksExportButton
            saving: true
            fileName: ".json")qml", "chooser.accept()"),
         exportsFolder},
    };
}

} // namespace qmshots
