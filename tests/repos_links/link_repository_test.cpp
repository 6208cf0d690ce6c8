/*
 * Checks how the link repository reads, lists, updates and deletes links, working on the fixture's
 * database and a temporary documents folder. The repository is built without a remote source or an
 * auth repository, so actions that need one must say so or end quietly. Tests put links, tags,
 * extracted URLs and translations straight into the tables, often with a small lambda that changes
 * the row before it is stored, and then look at the result through the repository, with SQL or on
 * disk. Watched lists are awaited with a condition, because they change after the write that
 * caused it.
 */
#include "repos_links_fixture.h"

#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"
#include "data/mappers/link_mapper.h"
#include "data/repositories/link_repository_impl.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

namespace qmtest {
namespace {

using qm::LinkEntity;

// Stored media paths are relative to docs, and the helpers below write rows and files directly, so
// each test begins from a state that the repository did not produce itself.
class LinkRepositoryTest : public ReposLinksTest {
protected:
    void SetUp() override {
        ReposLinksTest::SetUp();
        docs = tempRoot() + QStringLiteral("/docs");
        // Both folders are made up front because QFile creates a file but not its missing parent
        // folders.
        QDir().mkpath(docs + QStringLiteral("/documents"));
        QDir().mkpath(docs + QStringLiteral("/media"));
        preferences =
            std::make_unique<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
        // The language matches the 'de' that storeTranslation writes, so a stored translation is
        // the right one for the lists once the translated mode is on.
        preferences->setString(QStringLiteral("app_language"), QStringLiteral("de"));
        // The two null entries are the remote source and the auth repository. The preference store
        // is handed over as a plain pointer, so it has to outlive the repository. The file service
        // gets docs through a lambda that reads the member when it is called.
        repo = std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
            db->linksDao(), db->tagsDao(), clock, preferences.get(), nullptr, nullptr,
            qm::LocalFileService([this] { return docs; })});
    }
    void TearDown() override {
        // The repository works through DAOs of the base fixture's database, so it goes before the
        // base tears that down.
        repo.reset();
        ReposLinksTest::TearDown();
    }

    // Writes a small file below docs and returns its absolute path, while the link row must hold
    // the relative one. The folder named in the path must exist already.
    QString storedFile(const QString& relative) {
        const QString path = docs + QLatin1Char('/') + relative;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        return path;
    }

    // Goes through the mapper and the table directly, so a link can have extracted URLs without
    // updateLink, which is itself under test.
    void addExtractedUrl(const QString& linkId, const QString& url) {
        runTask(db->tables().insert(
            *db, qm::LinkMapper::toCompanion(linkId, qm::ExtractedUrlEntity({.url = url}))));
    }

    // The locale is fixed to 'de', and the summary is padded with spaces on purpose, so that a
    // list showing it can be checked for trimming. The placeholders take link id, body hash and
    // title in this order.
    void storeTranslation(const QString& linkId, const QString& bodyHash, const QString& title) {
        runTask(
            db->execute(QStringLiteral("INSERT INTO link_locale_texts (link_id, locale, body_hash, title, "
                                       "content_summary) VALUES (?, 'de', ?, ?, '  Zusammenfassung  ')"),
                        qm::sqlArgs(linkId, bodyHash, title)));
    }

    // The preference store is declared before the repository and is therefore destroyed after it,
    // which the plain pointer between them requires.
    QString docs;
    std::unique_ptr<qm::SettingsPreferenceStore> preferences;
    std::unique_ptr<qm::LinkRepositoryImpl> repo;
};

// The workspace decides what a user may read, not who saved the link. The second link is the
// user's own but deleted, and the third lies in another user's own workspace; both must look as if
// they did not exist.
TEST_F(LinkRepositoryTest, ReadsTeamLinksOfOtherMembersButNeverDeletedOnes) {
    insertLink(QStringLiteral("team-link"), kOtherUser, kTeam);
    insertLink(QStringLiteral("gone"), kUser, kTeam, 0,
               [](qm::LinksCompanion& row) { row.isDeleted = true; });
    insertLink(QStringLiteral("private-of-other"), kOtherUser, kOtherUser);

    EXPECT_TRUE(runTask(repo->getLinkById(QStringLiteral("team-link"), kUser)).has_value());
    EXPECT_FALSE(runTask(repo->getLinkById(QStringLiteral("gone"), kUser)).has_value());
    EXPECT_FALSE(runTask(repo->getLinkById(QStringLiteral("private-of-other"), kUser)).has_value());
}

TEST_F(LinkRepositoryTest, ASingleLinkCarriesItsTagsMostUsedFirstAndItsExtractedUrls) {
    insertLink(QStringLiteral("a"), kUser, kTeam);
    insertLink(QStringLiteral("b"), kUser, kTeam);
    insertLink(QStringLiteral("c"), kUser, kTeam);
    insertTag(QStringLiteral("rare"), kUser, kTeam, QStringLiteral("rare"));
    insertTag(QStringLiteral("common"), kUser, kTeam, QStringLiteral("common"));
    // The rare tag is created and attached first, so a result in order of insertion would put it
    // first and fail the check on the order below.
    tagLink(QStringLiteral("a"), QStringLiteral("rare"));
    for (const char* link : {"a", "b", "c"})
        tagLink(QString::fromLatin1(link), QStringLiteral("common"));
    addExtractedUrl(QStringLiteral("a"), QStringLiteral("https://example.test/ref"));

    const auto link = runTask(repo->getLinkById(QStringLiteral("a"), kUser));
    ASSERT_TRUE(link);
    ASSERT_EQ(link->tags().size(), 2);
    EXPECT_EQ(link->tags()[0].name(), QStringLiteral("common"));
    // The count covers all links with the tag, here a, b and c, and not just the one being read.
    // The rare tag is on a alone and counts 1.
    EXPECT_EQ(link->tags()[0].linkCount(), 3);
    EXPECT_EQ(link->tags()[1].linkCount(), 1);
    ASSERT_EQ(link->extractedUrls().size(), 1);
    EXPECT_EQ(link->extractedUrls()[0].url(), QStringLiteral("https://example.test/ref"));
    EXPECT_FALSE(link->displayTitle());
}

TEST_F(LinkRepositoryTest, ContentHashLookupIsScopedToTheWorkspaceOrTheUsersOwnLinks) {
    // The one link with this hash belongs to somebody else but lies in the team. Without a
    // workspace the search covers the user's own links and finds nothing; with the team given it
    // finds this one.
    insertLink(QStringLiteral("theirs"), kOtherUser, kTeam, 0,
               [](qm::LinksCompanion& row) { row.contentHash = QStringLiteral("h1"); });
    EXPECT_FALSE(runTask(repo->findByContentHash(QStringLiteral("h1"), kUser, std::nullopt)));
    const auto found = runTask(repo->findByContentHash(QStringLiteral("h1"), kUser, kTeam));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), QStringLiteral("theirs"));
}

TEST_F(LinkRepositoryTest, UpdateWithoutExtractedUrlsRemovesThemAndAMissingLinkWritesNothing) {
    insertLink(QStringLiteral("a"), kUser, kTeam);
    addExtractedUrl(QStringLiteral("a"), QStringLiteral("https://x.test"));
    const auto link = runTask(repo->getLinkById(QStringLiteral("a"), kUser));
    ASSERT_TRUE(link);
    LinkEntity::Fields fields = link->fields();
    fields.title = QStringLiteral("Renamed");
    // An update replaces the whole set of extracted URLs, so an empty list means removing the
    // stored ones and not leaving them as they are. A caller who changes just the title has to
    // pass the existing URLs along.
    fields.extractedUrls.clear();
    EXPECT_TRUE(runTask(repo->updateLink(LinkEntity(fields))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extracted_urls")), 0);
    EXPECT_EQ(runTask(repo->getLinkById(QStringLiteral("a"), kUser))->title(), QStringLiteral("Renamed"));

    // The unknown id comes with a URL on purpose: if the URLs were written although no link row
    // matched, the count below would be 1 instead of 0.
    fields.id = QStringLiteral("missing");
    fields.extractedUrls = {qm::ExtractedUrlEntity({.url = QStringLiteral("https://y.test")})};
    EXPECT_FALSE(runTask(repo->updateLink(LinkEntity(fields))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM extracted_urls")), 0);
}

// The source type decides about the file: a document's file goes with its link, an image stays on
// disk. Both links count as one deleted row.
TEST_F(LinkRepositoryTest, DeleteRemovesADocumentsFileButKeepsImagesAndCountsOnlyOnce) {
    const QString pdf = storedFile(QStringLiteral("documents/report.pdf"));
    const QString image = storedFile(QStringLiteral("media/photo.jpg"));
    insertLink(QStringLiteral("doc"), kUser, kTeam, 0, [](qm::LinksCompanion& row) {
        row.sourceType = QStringLiteral("document_pdf");
        row.localMediaPath = QStringLiteral("documents/report.pdf");
    });
    insertLink(QStringLiteral("img"), kUser, kTeam, 0, [](qm::LinksCompanion& row) {
        row.sourceType = QStringLiteral("image");
        row.localMediaPath = QStringLiteral("media/photo.jpg");
    });

    EXPECT_EQ(runTask(repo->deleteLink(QStringLiteral("doc"), kUser)), 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(runTask(repo->deleteLink(QStringLiteral("img"), kUser)), 1);
    EXPECT_TRUE(QFile::exists(image));
    // The link is already marked as deleted, so the second call changes no row and returns 0
    // instead of failing.
    EXPECT_EQ(runTask(repo->deleteLink(QStringLiteral("doc"), kUser)), 0);
    // Deleting keeps the rows and marks them: both are still in the table, with is_deleted set and
    // no sync time.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE is_deleted = 1 AND synced_at IS NULL")),
              2);
}

TEST_F(LinkRepositoryTest, DeletingALinkWhoseStoredPathLeadsOutsideLeavesThatFileAlone) {
    // Lies next to docs and not in it. The file is real, so its survival says something about the
    // delete.
    const QString outside = tempRoot() + QStringLiteral("/outside.pdf");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    insertLink(QStringLiteral("doc"), kUser, kTeam, 0, [](qm::LinksCompanion& row) {
        row.sourceType = QStringLiteral("document_pdf");
        // Traced from docs: "documents/.." is docs again, the next ".." is the temporary root, and
        // there lies outside.pdf. The path begins with the usual folder, so looking at its start
        // would not show where it leads.
        row.localMediaPath = QStringLiteral("documents/../../outside.pdf");
    });
    // The row is still marked as deleted; a path outside the folder holds back the removal of the
    // file, not that of the link.
    EXPECT_EQ(runTask(repo->deleteLink(QStringLiteral("doc"), kUser)), 1);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(runTask(repo->getOptimizedMediaPath(QStringLiteral("doc"), kUser)));
}

TEST_F(LinkRepositoryTest, MediaPathOfADocumentIsTheAbsolutePathUnchanged) {
    storedFile(QStringLiteral("documents/report.pdf"));
    insertLink(QStringLiteral("doc"), kUser, kTeam, 0, [](qm::LinksCompanion& row) {
        row.sourceType = QStringLiteral("document_pdf");
        row.localMediaPath = QStringLiteral("documents/report.pdf");
    });
    insertLink(QStringLiteral("plain"), kUser, kTeam);
    const auto path = runTask(repo->getOptimizedMediaPath(QStringLiteral("doc"), kUser));
    ASSERT_TRUE(path);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make two spellings of one file differ. The file must exist for this, as Qt
    // gives an empty string for a missing one.
    EXPECT_EQ(QFileInfo(*path).canonicalFilePath(),
              QFileInfo(docs + QStringLiteral("/documents/report.pdf")).canonicalFilePath());
    // A link without a media path and an id that does not exist give the same empty result,
    // without an exception.
    EXPECT_FALSE(runTask(repo->getOptimizedMediaPath(QStringLiteral("plain"), kUser)));
    EXPECT_FALSE(runTask(repo->getOptimizedMediaPath(QStringLiteral("nothing"), kUser)));
}

TEST_F(LinkRepositoryTest, ListsShowTranslatedTitlesOnlyInTranslatedModeAndForTheCurrentBody) {
    // Makes a row changer that sets the body hash, or null for an empty one. The inner lambda
    // copies the hash, since the reference ends with the outer call.
    const auto withHash = [](const QString& hash) {
        return [hash](qm::LinksCompanion& row) {
            row.bodyHash =
                qm::Value<QString>::fromOptional(hash.isEmpty() ? std::nullopt : std::optional(hash));
        };
    };
    // The number sets the place in the list, lower first, so the order expected below is nohash,
    // stale, fresh.
    insertLink(QStringLiteral("fresh"), kUser, kTeam, 3, withHash(QStringLiteral("b1")));
    insertLink(QStringLiteral("stale"), kUser, kTeam, 2, withHash(QStringLiteral("b2")));
    insertLink(QStringLiteral("nohash"), kUser, kTeam, 1, withHash({}));
    storeTranslation(QStringLiteral("fresh"), QStringLiteral("b1"), QStringLiteral("  Übersetzt  "));
    // Made for an earlier body: the hash "old" is not the link's "b2", so this title must not
    // show.
    storeTranslation(QStringLiteral("stale"), QStringLiteral("old"), QStringLiteral("Alt"));
    // The link has no body hash to compare with. Its translation must be ignored, and a missing
    // hash must not count as a match.
    storeTranslation(QStringLiteral("nohash"), QString(), QStringLiteral("Ohne"));

    const qm::LinkListScope scope{kTeam, false, false, false};
    auto original = repo->watchAllLinks(kUser, scope);
    // No text mode has been set yet, so even the link with a fitting translation shows its
    // original texts.
    const auto& plain =
        waitForValue<QList<LinkEntity>>(original, [](const auto& l) { return l.size() == 3; });
    for (const LinkEntity& link : plain) {
        EXPECT_FALSE(link.displayTitle()) << link.id().toStdString();
        EXPECT_FALSE(link.displaySummary());
    }

    preferences->setString(QStringLiteral("list_text_mode"), QStringLiteral("translated"));
    // A new watch is opened after the mode was changed, so this checks what a list shows when it
    // starts in translated mode.
    auto translated = repo->watchAllLinks(kUser, scope);
    const auto& list =
        waitForValue<QList<LinkEntity>>(translated, [](const auto& l) { return l.size() == 3; });
    ASSERT_EQ(list[0].id(), QStringLiteral("nohash"));
    EXPECT_FALSE(list[0].displayTitle());
    EXPECT_EQ(list[1].id(), QStringLiteral("stale"));
    EXPECT_FALSE(list[1].displayTitle());
    // Stored as "  Übersetzt  " with spaces around it; both the title and the summary come out
    // trimmed.
    EXPECT_EQ(list[2].displayTitle(), QStringLiteral("Übersetzt"));
    EXPECT_EQ(list[2].displaySummary(), QStringLiteral("Zusammenfassung"));
}

TEST_F(LinkRepositoryTest, AWatchedListFollowsTagChangesAndDeletes) {
    insertLink(QStringLiteral("a"), kUser, kTeam, 2);
    insertLink(QStringLiteral("b"), kUser, kTeam, 1);
    insertTag(QStringLiteral("t"), kUser, kTeam, QStringLiteral("news"));
    auto watch = repo->watchAllLinks(kUser, {});
    waitForValue<QList<LinkEntity>>(watch, [](const auto& l) { return l.size() == 2; });

    // Only link_tags changes: the list must still show the new tag.
    tagLink(QStringLiteral("a"), QStringLiteral("t"));
    // Link a is at index 1 because its number 2 sorts after the 1 of link b. The condition checks
    // the size before it reads that index.
    const auto& tagged = waitForValue<QList<LinkEntity>>(
        watch, [](const auto& l) { return l.size() == 2 && l[1].tags().size() == 1; });
    EXPECT_EQ(tagged[1].tags()[0].name(), QStringLiteral("news"));

    runTask(repo->deleteLink(QStringLiteral("b"), kUser));
    const auto& after = waitForValue<QList<LinkEntity>>(watch, [](const auto& l) { return l.size() == 1; });
    EXPECT_EQ(after[0].id(), QStringLiteral("a"));
}

TEST_F(LinkRepositoryTest, StoredTranslationIsFreshOnlyForItsBodyHash) {
    insertLink(QStringLiteral("a"), kUser, kTeam);
    storeTranslation(QStringLiteral("a"), QStringLiteral("b1"), QStringLiteral("Titel"));
    // An empty hash finds nothing although a translation is stored, and so does a hash of another
    // body. Just the exact "b1" gives the texts back.
    EXPECT_FALSE(runTask(repo->freshTranslation(QStringLiteral("a"), QStringLiteral("de"), QString())));
    EXPECT_FALSE(
        runTask(repo->freshTranslation(QStringLiteral("a"), QStringLiteral("de"), QStringLiteral("b2"))));
    const auto texts =
        runTask(repo->freshTranslation(QStringLiteral("a"), QStringLiteral("de"), QStringLiteral("b1")));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value(QStringLiteral("title")), QStringLiteral("Titel"));
    EXPECT_EQ(texts->value(QStringLiteral("body_hash")), QStringLiteral("b1"));
    // No description was stored, and the result says so with a missing value instead of an empty
    // text.
    EXPECT_FALSE(texts->value(QStringLiteral("description")));
}

TEST_F(LinkRepositoryTest, ProcessingStatsCountInTheirFixedOrder) {
    const auto state = [](const char* value, bool isPrivate = false) {
        return [value, isPrivate](qm::LinksCompanion& row) {
            row.aiProcessingState = QString::fromLatin1(value);
            row.isPrivate = isPrivate;
        };
    };
    // The private link gets a group of its own and is not counted as pending, although it has not
    // been processed.
    insertLink(QStringLiteral("p"), kUser, kTeam, 0, state("none", true));
    insertLink(QStringLiteral("c"), kUser, kTeam, 0, state("completed"));
    // A partial result counts as processed, so that group is 2 with the completed one. Together
    // the groups give the total: 1 + 2 + 1 + 1 = 5.
    insertLink(QStringLiteral("q"), kUser, kTeam, 0, state("partial"));
    insertLink(QStringLiteral("w"), kUser, kTeam, 0, state("pending"));
    insertLink(QStringLiteral("f"), kUser, kTeam, 0, state("failed"));
    const qm::ProcessingStats stats = runTask(repo->getProcessingStats(kUser));
    const qm::ProcessingStats expected{{QStringLiteral("total"), 5},
                                       {QStringLiteral("private_not_processed"), 1},
                                       {QStringLiteral("processed"), 2},
                                       {QStringLiteral("pending"), 1},
                                       {QStringLiteral("failed"), 1}};
    EXPECT_EQ(stats, expected);
}

TEST_F(LinkRepositoryTest, StorageFailuresBecomeDatabaseExceptionsWithTheOperationsMessage) {
    insertLink(QStringLiteral("a"), kUser, kTeam);
    // The entity is read back first, so it is complete and valid, and the taken id is the one
    // reason left for the insert to fail.
    const auto link = runTask(repo->getLinkById(QStringLiteral("a"), kUser));
    ASSERT_TRUE(link);
    try {
        runTask(repo->saveLink(*link)); // the id is taken
        FAIL() << "a second insert of the same id must fail";
    } catch (const qm::DatabaseException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Failed to save link"));
        // The storage error is kept as the cause; the message names just the operation.
        EXPECT_TRUE(error.cause());
    }
}

TEST_F(LinkRepositoryTest, ServerActionsWithoutTheirCollaboratorsSayWhatIsMissing) {
    try {
        // Copying looks for the user first, so with neither collaborator present it is the missing
        // sign-in that is reported.
        runTask(repo->copyLink(QStringLiteral("a"), kTeam, nullptr, false));
        FAIL();
    } catch (const qm::NetworkException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Authentication required"));
    }
    try {
        // A translation request reports the missing remote source instead, so it gets that far
        // without a signed-in user.
        runTask(repo->requestTranslation(QStringLiteral("a"), QStringLiteral("de")));
        FAIL();
    } catch (const qm::NetworkException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Link remote source not configured"));
    }
    // Setting the language without a remote source must end quietly. There is no catch here, so an
    // exception would fail the test.
    runTask(repo->setContentLanguage(QStringLiteral("a"), QStringLiteral("de"), true));
}

} // namespace
} // namespace qmtest
