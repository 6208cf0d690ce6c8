// Malformed outside data is a data failure of the application's own hierarchy, never a programming error,
// a crash or a sanitizer report: from a valid document, every key path (nested objects and the first element
// of every array included) is left out or replaced by null, an integer, a fraction, 1e300, a text, a boolean,
// an array and an object, and `{}` alone is tried; each case decodes or throws MalformedDataException.

#include "json_mutations.h"
#include "wire_decoder_table.h"

#include "core/errors/malformed_data_exception.h"
#include "data/export/links_export_codec_exception.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <exception>

using namespace qm;
using namespace qmtest;

namespace {

// What a decoder did with one document: read it, refused it as malformed, or failed otherwise.
QString outcome(const DecoderRow& row, const QJsonValue& document) {
    try {
        row.decode(document);
        return {};
    } catch (const MalformedDataException&) {
        return {};
    } catch (const LinksExportCodecException&) {
        // The export file's own failure, which names the problem for the person importing it.
        return row.type == QStringLiteral("LinksExportCodec") ? QString()
                                                              : QStringLiteral("LinksExportCodecException");
    } catch (const std::exception& e) {
        return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(typeid(e).name()),
                                             QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("a non-exception");
    }
}

QString sourceRoot() {
    return QDir::cleanPath(QStringLiteral(QM_TEST_DATA_DIR "/../../src"));
}

// Every type in the source with a static reader of JSON: `static T fromJson(`, `static T decode(const
// QJsonObject` and `static T rowToEntity(const QJsonObject` (a repository's reader of the server's row).
QSet<QString> declaredDecoders() {
    static const QRegularExpression declaration(QStringLiteral(
        R"(static\s+(\w+)\s+(?:fromJson\(|decode\(const QJsonObject|rowToEntity\(const QJsonObject))"));
    QSet<QString> types;
    QDirIterator it(sourceRoot(), {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = declaration.globalMatch(text); match.hasNext();) {
            const QString type = match.next().captured(1);
            // The export codec's reader is named after the codec, not its document type.
            types.insert(type == QStringLiteral("LinksExportDocument") ? QStringLiteral("LinksExportCodec")
                                                                       : type);
        }
    }
    return types;
}

} // namespace

TEST(WireDecoderFuzz, EveryDecoderHasARow) {
    QSet<QString> covered;
    for (const DecoderRow& row : decoderRows())
        covered.insert(row.type);
    const QSet<QString> declared = declaredDecoders();
    ASSERT_GT(declared.size(), 30) << "the source scan found too few decoders: "
                                   << sourceRoot().toStdString();
    for (const QString& type : declared)
        EXPECT_TRUE(covered.contains(type))
            << type.toStdString() << " reads outside JSON but has no fuzz row";
    std::cout << "[ fuzz     ] " << decoderRows().size() << " decoder rows over " << declared.size()
              << " declared decoders" << std::endl;
}

TEST(WireDecoderFuzz, EachSampleDecodes) {
    for (const DecoderRow& row : decoderRows())
        EXPECT_NO_THROW(row.decode(row.sample)) << row.name.toStdString();
}

TEST(WireDecoderFuzz, MalformedDocumentsFailAsData) {
    const QuietLog quiet;
    int cases = 0;
    for (const DecoderRow& row : decoderRows()) {
        QString failure = outcome(row, QJsonObject{});
        EXPECT_TRUE(failure.isEmpty()) << row.name.toStdString() << " {}: " << failure.toStdString();
        ++cases;
        for (const JsonPath& path : keyPaths(row.sample)) {
            for (const Replacement& replacement : replacements()) {
                failure = outcome(row, withValueAt(row.sample, path, replacement.value));
                EXPECT_TRUE(failure.isEmpty())
                    << row.name.toStdString() << " " << describe(path).toStdString() << " = "
                    << replacement.name << ": " << failure.toStdString();
                ++cases;
            }
        }
    }
    std::cout << "[ fuzz     ] " << cases << " malformed documents over " << decoderRows().size()
              << " decoders" << std::endl;
}
