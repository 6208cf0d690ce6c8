// The rows of the link list model: what a card reads, and a model that a closing screen destroys while it
// waits on the database.
#include "library_fixture.h"

#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "data/repositories/link_locale_texts_store.h"
#include "data/repositories/link_repository_impl.h"
#include "presentation/state/link_list_model.h"
#include "presentation/widgets/link/link_rules.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using qm::LinkListModel;

class LinkListLifetimeTest : public LibraryTest {};

TEST_F(LinkListLifetimeTest, AModelDestroyedDuringAPageReadIsNotTouchedWhenTheReadEnds) {
    QList<FixtureLink> library;
    for (int i = 0; i < 6; ++i)
        library.append({.id = QStringLiteral("l%1").arg(i), .workspace = kUser, .title = QStringLiteral("t%1").arg(i),
                        .created = 100 + i, .updated = 100 + i, .tags = {QStringLiteral("tag")}});
    insertAll(library);
    for (const char* search : {"", "t1"}) {
        SCOPED_TRACE(search);
        auto model = std::make_unique<LinkListModel>(*db, nullptr, 5);
        qm::LinkListRequest request{.userId = kUser, .scope = {true, kUser}};
        if (*search)
            request.searchText = QString::fromLatin1(search);
        model->setRequest(request);
        model.reset(); // the read is in flight
        // Every read queued before this one has finished when it returns; the old read resumed into a freed
        // model here (AddressSanitizer reports it).
        runTask(db->select(QStringLiteral("SELECT 1"), {}));
        runTask(db->select(QStringLiteral("SELECT 1"), {}));
    }
}

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

// What a card reads from a row besides the stored link: the list title, the saver, the processing error
// and why the link does not sync.
class LinkListRowsTest : public LibraryTest {};

TEST_F(LinkListRowsTest, RowsCarryTheListTitleTheSaverAndTheLinksProblems) {
    insert({.id = "a", .user = kUser, .workspace = kTeam, .title = "Stored title", .created = 2, .updated = 2});
    insert({.id = "b", .user = kOther, .workspace = kTeam, .title = "Other title", .created = 1, .updated = 1});
    exec("UPDATE links SET body_hash = 'hash-1', ai_processing_error = 'noretry:blocked', "
         "sync_blocked_reason = 'file_too_large' WHERE id = 'a'");
    qm::SettingsPreferenceStore preferences(tempRoot() + QStringLiteral("/prefs.ini"));
    const QString locale = qm::readContentLocale(preferences);
    runTask(qm::LinkLocaleTextsStore(*db).upsert(QJsonObject{{"link_id", "a"},
                                                             {"locale", locale},
                                                             {"body_hash", "hash-1"},
                                                             {"title", "  Übersetzter Titel  "}}));
    runTask(qm::LinkLocaleTextsStore(*db).upsert(
        QJsonObject{{"link_id", "b"}, {"locale", locale}, {"body_hash", "stale"}, {"title", "Veraltet"}}));

    LinkListModel model(*db, nullptr, 10);
    model.setListTextPreferences(&preferences);
    model.setRequest(qm::LinkListRequest{.userId = kUser, .scope = {false, kTeam}});
    settle(model);
    ASSERT_EQ(model.ids(), (QStringList{"a", "b"}));
    const auto value = [&](int row, int role) { return model.data(model.index(row), role); };
    EXPECT_EQ(value(0, LinkListModel::ListTitleRole).toString(), "Stored title"); // the original mode
    EXPECT_EQ(value(0, LinkListModel::SaverUserIdRole).toString(), kUser);
    EXPECT_EQ(value(1, LinkListModel::SaverUserIdRole).toString(), kOther);
    EXPECT_EQ(value(0, LinkListModel::ProcessingErrorRole).toString(), "noretry:blocked");
    EXPECT_EQ(value(0, LinkListModel::SyncBlockedReasonRole).toString(), "file_too_large");
    EXPECT_FALSE(value(1, LinkListModel::SyncBlockedReasonRole).isValid());

    preferences.setString("list_text_mode", "translated");
    runTask(model.refresh());
    EXPECT_EQ(value(0, LinkListModel::ListTitleRole).toString(), "Übersetzter Titel");
    EXPECT_EQ(value(0, LinkListModel::TitleRole).toString(), "Stored title");
    // A translation made for another body is not shown.
    EXPECT_EQ(value(1, LinkListModel::ListTitleRole).toString(), "Other title");

    // A translation that arrives later updates the row.
    runTask(qm::LinkLocaleTextsStore(*db).upsert(
        QJsonObject{{"link_id", "a"}, {"locale", locale}, {"body_hash", "hash-1"}, {"title", "Neu"}}));
    settle(model);
    EXPECT_EQ(value(0, LinkListModel::ListTitleRole).toString(), "Neu");
}

// A file's card names the file as the user knows it, not by the generated name of its stored copy.
TEST_F(LinkListRowsTest, AFileRowCarriesTheFilesOwnNameForItsCard) {
    qm::LinkRepositoryImpl links(qm::LinkRepositoryImpl::Collaborators{db->linksDao(), db->tagsDao(), clock});
    const auto store = [&](const QString& id, std::optional<QString> original) {
        qm::LinkEntity::Fields f;
        f.id = id;
        f.userId = kUser;
        f.workspaceId = kUser;
        f.title = QStringLiteral("Minutes of May");
        f.sourceType = QStringLiteral("document_pdf");
        f.localMediaPath = QStringLiteral("documents/00091ab5-6c1e-4b53-9a27-0e6f5d3c2b11.pdf");
        f.originalFileName = std::move(original);
        f.aiProcessingState = QStringLiteral("none");
        f.createdAt = clock.now();
        f.updatedAt = clock.now();
        runTask(links.saveLink(qm::LinkEntity(f)));
    };
    store(QStringLiteral("named"), QStringLiteral("Board minutes 05-2026.pdf"));
    clock.advance(std::chrono::seconds(1));
    store(QStringLiteral("unnamed"), std::nullopt);

    LinkListModel model(*db, nullptr, 10);
    model.setRequest(qm::LinkListRequest{.userId = kUser, .scope = {true, kUser}});
    settle(model);
    ASSERT_EQ(model.rowCount(), 2);
    const qm::LinkRules rules;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = model.index(row);
        const bool named = model.data(index, LinkListModel::IdRole).toString() == u"named";
        SCOPED_TRACE(named ? "named" : "unnamed");
        const QString original = model.data(index, LinkListModel::OriginalFileNameRole).toString();
        EXPECT_EQ(original, named ? QStringLiteral("Board minutes 05-2026.pdf") : QString());
        const QVariantMap card = rules.card(nullptr, model.data(index, LinkListModel::TitleRole).toString(), {},
                                            QStringLiteral("document_pdf"),
                                            model.data(index, LinkListModel::LocalMediaPathRole).toString(), {},
                                            false, {}, {}, original);
        const QString shown = named ? QStringLiteral("Board minutes 05-2026.pdf") : QStringLiteral("Minutes of May.pdf");
        EXPECT_EQ(card.value(QStringLiteral("fileName")).toString(), shown);
        EXPECT_EQ(card.value(QStringLiteral("meta")).toString(), shown);
    }
}

} // namespace
} // namespace qmtest
