// Build-time tool: checks the message catalogue sources and writes the C++ catalogue.
//   qm_l10n_gen <folder with app_*.json> <output folder>
// Refuses (exit status 1, one line per problem on stderr) when a locale lacks a key, has an extra key,
// uses other parameters than English or lacks a plural form.

#include "catalog_source.h"
#include "catalog_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Rewrites a file only when its contents change, so an untouched locale does not trigger recompiles.
bool writeIfChanged(const QString& path, const QByteArray& contents) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents)
        return true;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

void printLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        printLine(QStringLiteral("usage: qm_l10n_gen <folder with app_*.json> <output folder>"));
        return 2;
    }
    QStringList errors;
    const qm::l10ngen::CatalogSet set = qm::l10ngen::loadCatalogs(args.at(1), errors);
    if (!errors.isEmpty()) {
        for (const QString& error : errors)
            printLine(QStringLiteral("qm_l10n_gen: error: ") + error);
        printLine(QStringLiteral("qm_l10n_gen: refusing to generate the message catalogue (%1 problem(s))")
                      .arg(errors.size()));
        return 1;
    }
    const QMap<QString, QByteArray> files = qm::l10ngen::generateSources(set);
    const QDir out(args.at(2));
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!writeIfChanged(out.filePath(it.key()), it.value())) {
            printLine(QStringLiteral("qm_l10n_gen: error: cannot write ") + out.filePath(it.key()));
            return 1;
        }
    }
    return 0;
}
