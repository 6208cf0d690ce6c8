// A file picked by hand is a file capture like a shared one: in a team workspace the private switch shows
// and the user's "files private" default applies.

#include "editor_fixture.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using qmtest::EditorFixture;
using qmtest::kTeamWs;

class EditorCaptureKindTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        teams = {team()};
        active = team();
    }
};

TEST_F(EditorCaptureKindTest, AFilePickedIntoATeamFollowsTheFilesDefault) {
    for (const bool filesPrivate : {true, false}) {
        SCOPED_TRACE(filesPrivate);
        filesPrivateByDefault = filesPrivate;
        auto vm = makeEditor();
        ASSERT_TRUE(vm->teamFlag());
        EXPECT_FALSE(vm->showPrivateSwitch()) << "a link in a team is never private";
        vm->setFileMode(true);
        const QString name = filesPrivate ? QStringLiteral("private.pdf") : QStringLiteral("shared.pdf");
        qmtest::runTask(vm->fileChosen(makeFile(name, filesPrivate ? 2048 : 3072), 0));
        EXPECT_TRUE(vm->showPrivateSwitch());
        EXPECT_TRUE(vm->teamWording());
        EXPECT_EQ(vm->isPrivate(), filesPrivate);
        QStringList before;
        for (const qm::LinkEntity& link : allLinks())
            before.append(link.id());
        consentAnswers = {true};
        saveAndSettle(*vm);
        std::optional<qm::LinkEntity> saved;
        for (const qm::LinkEntity& link : allLinks()) {
            if (!before.contains(link.id()))
                saved = link;
        }
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->sourceType(), QStringLiteral("document_pdf"));
        EXPECT_EQ(saved->isPrivate(), filesPrivate);
        EXPECT_EQ(saved->workspaceId(), kTeamWs);
        // Kept out of AI when private: nothing is asked and nothing is processed.
        EXPECT_EQ(saved->aiProcessingState(), filesPrivate ? QStringLiteral("none") : QStringLiteral("pending"));
        consentAnswers.clear();
    }
}

} // namespace
