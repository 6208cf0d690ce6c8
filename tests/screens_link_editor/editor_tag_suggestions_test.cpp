// The tag picker of the editor as the application wires it: typing the start of a saved tag's name offers
// that tag, in the add form as in the edit form, for a guest and for a signed-in user whose tags a sync
// has moved to the personal workspace's own id.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"

#include "presentation/view_models/link_editor/tag_input_model.h"

namespace {

using qm::LinkEditorViewModel;

const QStringList kHistory{QStringLiteral("History")};

// The names the picker offers for `query`, as the field shows them.
QStringList suggested(LinkEditorViewModel& vm, const QString& query) {
    vm.tagInput()->setQuery(query);
    QStringList names;
    for (const QVariant& item : vm.tagInput()->suggestionItems())
        names << item.toMap().value(QStringLiteral("name")).toString();
    return names;
}

// The names offered for `query` once the editor's catalogue has been read (in the background): waits for
// `expected` a while, then gives what is offered.
QStringList offered(qmtest::ContainerFixture& env, LinkEditorViewModel& vm, const QString& query,
                    const QStringList& expected) {
    env.until([&] { return suggested(vm, query) == expected; }, 3000);
    return suggested(vm, query);
}

// The id of the one link besides `other`.
QString otherLink(const QList<qm::LinkEntity>& all, const QString& other) {
    for (const qm::LinkEntity& link : all)
        if (link.id() != other)
            return link.id();
    return QString();
}

class EditorGuestTagSuggestionsTest : public qmtest::EditorContainerTest {};

TEST_F(EditorGuestTagSuggestionsTest, ASavedTagIsOfferedInTheAddAndTheEditForm) {
    LinkEditorViewModel& first = editor();
    first.editUrl(QStringLiteral("https://example.com/first"));
    first.tagInput()->submit(QStringLiteral("History"));
    saveAndSettle(first);
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();

    LinkEditorViewModel& add = editor();
    EXPECT_EQ(offered(env, add, QStringLiteral("hi"), kHistory), kHistory);
    EXPECT_EQ(suggested(add, QStringLiteral("xy")), QStringList());
    LinkEditorViewModel& edit = editor(id);
    EXPECT_EQ(offered(env, edit, QStringLiteral("hi"), kHistory), kHistory);
}

TEST_F(EditorGuestTagSuggestionsTest, AnOpenAddFormOffersATagSavedAfterItOpened) {
    LinkEditorViewModel& add = editor();
    EXPECT_EQ(offered(env, add, QStringLiteral("hi"), {}), QStringList());

    LinkEditorViewModel& other = editor();
    other.editUrl(QStringLiteral("https://example.com/other"));
    other.tagInput()->submit(QStringLiteral("History"));
    saveAndSettle(other);
    EXPECT_EQ(offered(env, add, QStringLiteral("hi"), kHistory), kHistory);
}

class EditorTagSuggestionsTest : public qmtest::EditorSignedInTest {
protected:
    void sync() { ASSERT_TRUE(runToEnd(container().syncTrigger().triggerUserSync())); }
};

TEST_F(EditorTagSuggestionsTest, ATagSavedAndSyncedIsOfferedInTheAddAndTheEditForm) {
    waitOnline();
    prompter.confirmAnswers = {false};
    LinkEditorViewModel& first = editor();
    first.editUrl(QStringLiteral("https://example.com/first"));
    first.tagInput()->submit(QStringLiteral("History"));
    saveAndSettle(first);
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();

    // Offered at once, and still once the sync has put the tag under the personal workspace's own id.
    EXPECT_EQ(offered(env, editor(), QStringLiteral("hi"), kHistory), kHistory);
    sync();
    ASSERT_EQ(read(id)->tags().size(), 1);
    EXPECT_EQ(read(id)->tags().first().workspaceId().value_or(QString()), env.api.personalWorkspaceId(user))
        << "the case stands on the tag's move to the personal workspace's id";
    LinkEditorViewModel& add = editor();
    EXPECT_EQ(offered(env, add, QStringLiteral("hi"), kHistory), kHistory);
    EXPECT_EQ(offered(env, add, QStringLiteral("HIS"), kHistory), kHistory);
    LinkEditorViewModel& edit = editor(id);
    EXPECT_EQ(offered(env, edit, QStringLiteral("hi"), kHistory), kHistory);

    // Named in the add form, the tag is the saved one, not a second tag of the same name.
    add.editUrl(QStringLiteral("https://example.com/second"));
    add.tagInput()->submit(QStringLiteral("history"));
    saveAndSettle(add);
    const QString second = otherLink(allLinks(), id);
    ASSERT_FALSE(second.isEmpty());
    ASSERT_EQ(read(second)->tags().size(), 1);
    EXPECT_EQ(read(second)->tags().first().id(), read(id)->tags().first().id());
}

} // namespace
