// The program's own file dialog without its window: what a folder lists, where a dialog opens, and what a
// typed name stands for.
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/file_chooser.h"
#include "presentation/base/file_chooser_entries.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Creates the file, or empties an existing one, and writes two bytes. The result is true only if
// both were accepted, so callers can ASSERT on it.
bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
}

// Flattens the listing into strings in row order, with folders in brackets. One comparison then
// covers the names, their order and which rows are folders.
QStringList names(const FileChooserEntries& entries) {
    QStringList list;
    for (int row = 0; row < entries.rowCount(); ++row)
        list << (entries.at(row)->folder ? QStringLiteral("[%1]") : QStringLiteral("%1")).arg(entries.at(row)->name);
    return list;
}

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The remembered folder is shared by all choosers in the process, so each case starts by
        // clearing it.
        FileChooser::rememberFolder({});
        // Cleaned, so that paths built by appending "/name" match the ones the chooser returns.
        home = QDir::cleanPath(QDir::homePath());
    }
    QString home;
};

TEST_F(FileChooserTest, AFolderListsItsFoldersThenTheFilesTheFilterKeepsInNameOrder) {
    for (const char* folder : {"b-folder", "A-folder", ".hidden-folder"})
        ASSERT_TRUE(QDir(home).mkpath(QString::fromLatin1(folder)));
    // The names are picked for the sorting and the filter: links2 comes before links10 because
    // digits compare as numbers, upper and lower case sort together, and "*.json" also accepts
    // ".JSON". Entries that start with a dot are left out.
    for (const char* file : {"links10.json", "links2.JSON", "Links1.json", "notes.txt", ".hidden.json"})
        ASSERT_TRUE(touch(home + u'/' + QString::fromLatin1(file)));
    FileChooser chooser;
    chooser.setNameFilters({QStringLiteral("JSON (*.json)")});
    chooser.setFolder(home);
    EXPECT_EQ(names(*chooser.entries()), (QStringList{QStringLiteral("[A-folder]"), QStringLiteral("[b-folder]"),
                                                     QStringLiteral("Links1.json"), QStringLiteral("links2.JSON"),
                                                     QStringLiteral("links10.json")}));
    EXPECT_TRUE(chooser.listNote().isEmpty());
    EXPECT_EQ(chooser.filterText(), QStringLiteral("*.json"));

    // Without a filter every file is listed.
    chooser.setNameFilters({});
    // Two folders and four files, now with notes.txt among them. The hidden folder and the hidden
    // file stay out even without a filter.
    EXPECT_EQ(chooser.entries()->rowCount(), 6);
}

TEST_F(FileChooserTest, AnEmptyOrUnreadableFolderSaysWhyNothingIsListed) {
    const AppLocalizations& texts = L10n::instance().current();
    FileChooser chooser;
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("empty")));
    chooser.setFolder(home + QStringLiteral("/empty"));
    EXPECT_EQ(chooser.listNote(), texts.fileDialogNothingHere());
    // This folder was never created. It lists nothing, just like the empty one, so only the note
    // tells the two apart.
    chooser.setFolder(home + QStringLiteral("/gone"));
    EXPECT_EQ(chooser.entries()->rowCount(), 0);
    EXPECT_EQ(chooser.listNote(), texts.fileDialogFolderUnreadable());
}

TEST_F(FileChooserTest, ADialogOpensInTheFolderLastUsedElseTheDocumentsFolderForSavingElseHome) {
    // Nothing used yet, no documents folder.
    EXPECT_EQ(FileChooser::startFolder(true), home);
    // Both results rely on a home without a Documents folder, so these checks must come before the
    // mkpath below.
    EXPECT_EQ(FileChooser::startFolder(false), home);
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Documents")));
    EXPECT_EQ(FileChooser::startFolder(true), home + QStringLiteral("/Documents"));
    EXPECT_EQ(FileChooser::startFolder(false), home);

    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Reports")));
    // Passed with a trailing slash and returned without one. Once set, it is used for saving and
    // opening alike and goes before Documents.
    FileChooser::rememberFolder(home + QStringLiteral("/Reports/"));
    EXPECT_EQ(FileChooser::startFolder(true), home + QStringLiteral("/Reports"));
    EXPECT_EQ(FileChooser::startFolder(false), home + QStringLiteral("/Reports"));
    // A folder removed since is not opened.
    ASSERT_TRUE(QDir(home + QStringLiteral("/Reports")).removeRecursively());
    // With the remembered folder gone, each purpose falls back to its own default again.
    EXPECT_EQ(FileChooser::startFolder(true), home + QStringLiteral("/Documents"));
    EXPECT_EQ(FileChooser::startFolder(false), home);
}

TEST_F(FileChooserTest, ATypedNameStandsForAPathInTheFolderShown) {
    const QString folder = home + QStringLiteral("/Reports");
    // Surrounding spaces are trimmed, ".." is resolved against the folder shown, "~" stands for
    // home, and an absolute path ignores the folder. A name made only of spaces gives an empty
    // path and not the folder itself.
    const struct {
        const char* typed;
        QString path;
    } cases[] = {
        {"audit.json", folder + QStringLiteral("/audit.json")},
        {"  audit.json ", folder + QStringLiteral("/audit.json")},
        {"week/audit.json", folder + QStringLiteral("/week/audit.json")},
        {"../audit.json", home + QStringLiteral("/audit.json")},
        {"~", home},
        {"~/audit.json", home + QStringLiteral("/audit.json")},
        {"/srv/share/audit.json", QStringLiteral("/srv/share/audit.json")},
        {"   ", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileChooser::resolveTyped(folder, QString::fromUtf8(c.typed)), c.path) << c.typed;
}

TEST_F(FileChooserTest, SavingIntoAFolderThatIsNotThereIsRefusedInTheDialog) {
    FileChooser chooser;
    chooser.setSaving(true);
    chooser.setFolder(home);
    QSignalSpy chosen(&chooser, &FileChooser::chosen);
    // The missing part is the folder in front of the name. The error quotes it as typed,
    // "missing", and not as a full path.
    chooser.setFileName(QStringLiteral("missing/links.json"));
    // Runs the accept to its end, so that the count below is final and not merely early.
    qmtest::runTask(chooser.acceptNow());
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(chooser.errorText(), L10n::instance().current().fileDialogNoSuchFolder(QStringLiteral("missing")));
    // Typing again clears the error.
    chooser.setFileName(QStringLiteral("links.json"));
    EXPECT_TRUE(chooser.errorText().isEmpty());
    qmtest::runTask(chooser.acceptNow());
    // ASSERT, because the next line reads the first emission and its first argument.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), home + QStringLiteral("/links.json"));
}

TEST_F(FileChooserTest, ActivatingAFolderOpensItAndAFileChoosesIt) {
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Reports")));
    ASSERT_TRUE(touch(home + QStringLiteral("/Reports/week.json")));
    FileChooser chooser;
    chooser.setFolder(home);
    // A name left in the field, to show that entering another folder clears it when the dialog is
    // for opening.
    chooser.setFileName(QStringLiteral("stale.json"));
    QSignalSpy chosen(&chooser, &FileChooser::chosen);
    // Rows are looked up by name because the position depends on the sorting and on what else the
    // folder holds.
    chooser.activate(chooser.entries()->rowOf(QStringLiteral("Reports")));
    EXPECT_EQ(chooser.folder(), home + QStringLiteral("/Reports"));
    EXPECT_TRUE(chooser.fileName().isEmpty()); // a name chosen for opening belonged to the folder left
    EXPECT_TRUE(chooser.canGoUp());
    // The listing has been replaced by that of Reports, so the row is looked up anew.
    chooser.activate(chooser.entries()->rowOf(QStringLiteral("week.json")));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), home + QStringLiteral("/Reports/week.json"));
    chooser.goUp();
    EXPECT_EQ(chooser.folder(), home);
    // In the home folder the trail is a single crumb marked as home, instead of one for each
    // folder from the root down.
    const QVariantList crumbs = chooser.crumbs();
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_TRUE(crumbs.first().toMap().value(QStringLiteral("home")).toBool());
}

} // namespace
