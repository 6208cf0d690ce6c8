// A file picked by hand is a file capture like a shared one: in a team workspace the private switch shows
// and the user's "files private" default applies.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using qmtest::EditorSignedInTest;

TEST_F(EditorSignedInTest, AFilePickedIntoATeamFollowsTheFilesDefault) {
    waitOnline();
    const QString team = joinTeam();
    ASSERT_TRUE(qmtest::runTask(container().activeWorkspace().switchWorkspace(team)).has_value());
    for (const bool filesPrivate : {true, false}) {
        SCOPED_TRACE(filesPrivate);
        privacyDefaults(false, filesPrivate);
        qm::LinkEditorViewModel& vm = editor();
        ASSERT_TRUE(vm.teamFlag());
        EXPECT_FALSE(vm.showPrivateSwitch()) << "a link in a team is never private";
        vm.setFileMode(true);
        const QString name = filesPrivate ? QStringLiteral("private.pdf") : QStringLiteral("shared.pdf");
        qmtest::runTask(vm.fileChosen(pickedFile(name, filesPrivate ? 2048 : 3072), 0));
        EXPECT_TRUE(vm.showPrivateSwitch());
        EXPECT_TRUE(vm.teamWording());
        EXPECT_EQ(vm.isPrivate(), filesPrivate);
        QStringList before;
        for (const qm::LinkEntity& link : allLinks())
            before.append(link.id());
        prompter.confirmAnswers = {true};
        const qsizetype askedBefore = prompter.confirms.size();
        saveAndSettle(vm);
        std::optional<qm::LinkEntity> saved;
        for (const qm::LinkEntity& link : allLinks()) {
            if (!before.contains(link.id()))
                saved = link;
        }
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->sourceType(), QStringLiteral("document_pdf"));
        EXPECT_EQ(saved->isPrivate(), filesPrivate);
        EXPECT_EQ(saved->workspaceId(), team);
        // Kept out of AI when private: nothing is asked and nothing is processed.
        if (filesPrivate) {
            EXPECT_EQ(prompter.confirms.size(), askedBefore);
            EXPECT_EQ(saved->aiProcessingState(), QStringLiteral("none"));
            EXPECT_TRUE(processRequestsFor(saved->id()).isEmpty());
        } else {
            EXPECT_EQ(prompter.confirms.size(), askedBefore + 1);
            EXPECT_NE(saved->aiProcessingState(), QStringLiteral("none"));
            EXPECT_TRUE(env.until([&] { return processRequestsFor(saved->id()).size() == 1; }, 10000));
        }
        prompter.confirmAnswers.clear();
        close(vm);
    }
}

} // namespace
