// The generator refuses a catalogue whose locales disagree with English, naming the file and the key.

#include "catalog_source.h"
#include "catalog_writer.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The data directory macro is a string literal, so this path is joined at compile time. Below it,
// good/ holds one file per supported locale, and bad/ holds single files that take the place of
// one good file.
const QString kFixtures = QStringLiteral(QM_TEST_DATA_DIR "/l10n");

// EXPECT is used because ASSERT can only return from a void function. A file that won't open marks
// the test as failed, and empty bytes go on to the parser.
QByteArray readFixture(const QString& path) {
    QFile file(kFixtures + u'/' + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Keyed by locale name and built anew on each call, so a test may replace or remove entries
// without touching another test's input.
QMap<QString, QByteArray> goodDocuments() {
    QMap<QString, QByteArray> documents;
    for (const auto& spec : qm::l10ngen::supportedLocaleSpecs())
        documents.insert(spec.name, readFixture(QStringLiteral("good/app_%1.json").arg(spec.name)));
    return documents;
}

// Inserting under a key that is already there replaces its value, so just this one locale differs
// from the good set. The returned catalogues are dropped; only the messages matter here.
QStringList errorsWith(const QString& locale, const QString& badFixture) {
    QMap<QString, QByteArray> documents = goodDocuments();
    documents.insert(locale, readFixture(QStringLiteral("bad/") + badFixture));
    QStringList errors;
    qm::l10ngen::parseCatalogs(documents, errors);
    return errors;
}

TEST(GeneratorTest, AcceptsAConsistentCatalogueWhereHongKongOmitsKeys) {
    QStringList errors;
    const qm::l10ngen::CatalogSet set = qm::l10ngen::parseCatalogs(goodDocuments(), errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(set.locales.size(), 11);
    EXPECT_EQ(set.locales.last().name, "zh_HK");
    // zh_HK keeps only the key its own file declares. The keys it omits raise no error, unlike in
    // the other locales, where a missing key is refused.
    EXPECT_EQ(set.locales.last().messages.keys(), QStringList{"greeting"});
    // Braces around an undeclared name stay text; declared names become parameters in the English order.
    const qm::l10ngen::Message greeting = set.locales.at(1).messages.value("greeting");
    ASSERT_EQ(greeting.other.size(), 1);
    EXPECT_EQ(greeting.other.first().text, "Hello {world}");
    const qm::l10ngen::Message moved = set.locales.at(0).messages.value("moved");
    // Pieces 1 and 3 are parameters, stored as positions in the English declaration (moved is 0,
    // total is 1). This text therefore shows total before moved, while the argument order stays
    // the same for every locale.
    ASSERT_EQ(moved.other.size(), 4);
    EXPECT_EQ(moved.other.at(1).parameter, 1);
    EXPECT_EQ(moved.other.at(3).parameter, 0);
}

// The fixture takes the place of the locale's good file. The expected text must be a complete
// message, because QStringList::contains compares whole entries and not fragments.
struct RefusalRow {
    QString locale;
    QString fixture;
    QString expected;
};

TEST(GeneratorTest, RefusesLocalesThatDisagreeWithEnglish) {
    // The parser receives only locale names and bytes, so the messages say app_de.json and not the
    // fixture's own file name.
    const std::vector<RefusalRow> rows{
        {"de", "app_de_missing_key.json", "app_de.json: missing key \"moved\""},
        {"fr", "app_fr_extra_key.json", "app_fr.json: extra key \"farewell\" (not in app_en.json)"},
        {"es", "app_es_renamed_parameter.json",
         "app_es.json: key \"moved\" uses the parameters {total} but English declares {moved, total} "
         "(unknown: {movidos})"},
        {"it", "app_it_plural_lacks_form.json",
         "app_it.json: plural key \"itemCount\" lacks the form \"other\""},
        {"pt", "app_pt_plural_as_text.json",
         "app_pt.json: key \"itemCount\" must be a plural object with the forms \"one\" and \"other\""},
        {"zh_HK", "app_zh_HK_extra_key.json", "app_zh_HK.json: extra key \"farewell\" (not in app_en.json)"},
        {"en", "app_en_bad_type.json",
         "app_en.json: parameter \"total\" of key \"moved\" has the type \"double\"; use \"int\" or "
         "\"String\""},
    };
    for (const RefusalRow& row : rows) {
        const QStringList errors = errorsWith(row.locale, row.fixture);
        // A bad file may raise further messages beside the expected one; the joined list is
        // printed when the expected one is absent.
        EXPECT_TRUE(errors.contains(row.expected)) << row.fixture.toStdString() << ":\n"
                                                   << errors.join(u'\n').toStdString();
    }
}

TEST(GeneratorTest, ReportsAMissingLocaleFile) {
    QMap<QString, QByteArray> documents = goodDocuments();
    documents.remove("th");
    QStringList errors;
    qm::l10ngen::parseCatalogs(documents, errors);
    // Full equality: an absent file gives a single message, not one more for each key that it
    // would have held.
    EXPECT_EQ(errors, QStringList{"app_th.json: file is missing"});
}

// QFile::copy does not overwrite, so the target folder must not hold these files yet. A failed
// ASSERT leaves only this helper, and the calling test carries on.
void copyGoodSet(const QString& to) {
    QDir().mkpath(to);
    for (const auto& spec : qm::l10ngen::supportedLocaleSpecs()) {
        const QString name = QStringLiteral("app_%1.json").arg(spec.name);
        ASSERT_TRUE(QFile::copy(kFixtures + "/good/" + name, to + u'/' + name));
    }
}

TEST(GeneratorTest, ToolFailsTheBuildNamingLocaleAndKey) {
    const QString in = qmtest::tempRoot() + "/in";
    copyGoodSet(in);
    // The good file has to go first, since the copy below fails if its target exists.
    QFile::remove(in + "/app_de.json");
    ASSERT_TRUE(QFile::copy(kFixtures + "/bad/app_de_missing_key.json", in + "/app_de.json"));
    QProcess tool;
    tool.start(QStringLiteral(QM_L10N_GEN), {in, qmtest::tempRoot() + "/out"});
    // False if the tool could not start or runs longer than 30 seconds; the exit code means
    // something only after the process has finished.
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(tool.readAllStandardError().contains("app_de.json: missing key \"moved\""));
    // A refused catalogue must leave no generated header behind.
    EXPECT_FALSE(QFile::exists(qmtest::tempRoot() + "/out/l10n/app_localizations.h"));
}

TEST(GeneratorTest, ToolWritesTypedMembersForAGoodCatalogue) {
    const QString in = qmtest::tempRoot() + "/in";
    copyGoodSet(in);
    QProcess tool;
    tool.start(QStringLiteral(QM_L10N_GEN), {in, qmtest::tempRoot() + "/out"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile header(qmtest::tempRoot() + "/out/l10n/app_localizations.h");
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QByteArray text = header.readAll();
    // The signatures follow the English declarations: no parameters gives an empty list, a plural
    // takes an int count, and a String parameter is passed as a const QString reference.
    EXPECT_TRUE(text.contains("QString greeting() const;"));
    EXPECT_TRUE(text.contains("QString itemCount(int count) const;"));
    EXPECT_TRUE(text.contains("QString moved(int moved, int total) const;"));
    EXPECT_TRUE(text.contains("QString savedTitle(const QString& title) const;"));
    // Deriving from the Chinese class is how Hong Kong gets the messages that its own file leaves
    // out.
    EXPECT_TRUE(text.contains("class AppLocalizationsZhHk : public AppLocalizationsZh"));
    EXPECT_TRUE(QFile::exists(qmtest::tempRoot() + "/out/l10n/app_localizations_zh_hk.cpp"));
}

// Creates the parent folders first, since QFile does not. An existing file is truncated, and the
// bytes are flushed when the file object is destroyed on return, before the caller loads them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An area's folder adds its keys to every locale; a key declared twice, or a missing area key, is refused.
TEST(GeneratorTest, AreaFoldersJoinTheirLocaleAndMayNotRedeclareKeys) {
    const QString in = qmtest::tempRoot() + "/areas";
    copyGoodSet(in);
    for (const auto& spec : qm::l10ngen::supportedLocaleSpecs()) {
        // Hong Kong may lack homeTitle just as it may lack keys of the main file. The @@locale
        // value x names no real locale, yet the load below still succeeds.
        if (spec.name != "zh_HK")
            writeFile(in + "/home/app_" + spec.name + ".json", R"({ "@@locale": "x", "homeTitle": "Home" })");
    }
    QStringList errors;
    const qm::l10ngen::CatalogSet set = qm::l10ngen::loadCatalogs(in, errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    bool declared = false;
    for (const auto& key : set.keys)
        declared = declared || key.key == "homeTitle";
    EXPECT_TRUE(declared);

    // Two faults in one load: greeting is already in the main German file, and French loses
    // homeTitle, which English still declares. The first message names the area file; the second
    // names only app_fr.json, as the key is absent from the locale as a whole.
    writeFile(in + "/search/app_de.json", R"({ "greeting": "Hallo" })");
    QFile::remove(in + "/home/app_fr.json");
    errors.clear();
    qm::l10ngen::loadCatalogs(in, errors);
    EXPECT_TRUE(errors.contains("search/app_de.json: key \"greeting\" is declared twice")) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.contains("app_fr.json: missing key \"homeTitle\"")) << errors.join('\n').toStdString();
}

} // namespace
