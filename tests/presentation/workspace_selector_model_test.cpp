/*
 * Checks how a list of workspaces becomes the choices of a selector and the label it shows when
 * closed. Each test calls build with the workspaces, the selected id, an id to leave out, the
 * disabled ids and an optional suffix for disabled choices. The results follow the order of the
 * input list, so the selection is checked as a position in what remains.
 */
#include "presentation/widgets/workspace_selector_model.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

WorkspaceEntity workspace(const QString& id, const QString& kind, std::optional<QString> name = {}) {
    return WorkspaceEntity({.id = id, .kind = kind, .name = std::move(name)});
}

// The order matters, because the tests check positions: with nothing left out, "t1" is choice 1.
const QList<WorkspaceEntity> kWorkspaces = {
    workspace("me", WorkspaceEntity::kPersonalKind),
    workspace("t1", WorkspaceEntity::kTeamKind, QStringLiteral("Recipes")),
    workspace("t2", WorkspaceEntity::kTeamKind), // no name: labelled with its id
};

QStringList labels(const WorkspaceSelectorModel& model) {
    QStringList list;
    for (const auto& choice : model.choices)
        list << choice.label;
    return list;
}

TEST(WorkspaceSelectorModelTest, LabelsAndTheSelectedChoice) {
    const auto model = WorkspaceSelectorModel::build(kWorkspaces, QStringLiteral("t1"), std::nullopt, {}, std::nullopt);
    // The personal workspace has no name either, yet it reads "My Links" and not its id, unlike
    // the unnamed team.
    EXPECT_EQ(labels(model), (QStringList{"My Links", "Recipes", "t2"}));
    EXPECT_EQ(model.selected, 1);
    EXPECT_EQ(model.closedLabel, "Recipes");
    EXPECT_TRUE(model.closedIsTeam);
}

TEST(WorkspaceSelectorModelTest, AnUnknownOrExcludedSelectionShowsTheFirstRemainingChoice) {
    // Two ways to the same fallback: "missing" matches no workspace, and "me" is selected but also
    // left out by the third argument.
    for (const char* selected : {"missing", "me"}) {
        SCOPED_TRACE(selected);
        const auto model = WorkspaceSelectorModel::build(kWorkspaces, QString::fromLatin1(selected),
                                                         QStringLiteral("me"), {}, std::nullopt);
        EXPECT_EQ(labels(model), (QStringList{"Recipes", "t2"}));
        // Counted after the exclusion: with "me" gone, "Recipes" moves from position 1 to 0.
        EXPECT_EQ(model.selected, 0);
        EXPECT_EQ(model.closedLabel, "Recipes");
    }
    const auto none = WorkspaceSelectorModel::build({}, QStringLiteral("me"), std::nullopt, {}, std::nullopt);
    // With no choices there is nothing to fall back to, so the position is -1 and not 0.
    EXPECT_EQ(none.selected, -1);
    EXPECT_EQ(none.closedLabel, "");
    EXPECT_FALSE(none.closedIsTeam); // the person icon
}

TEST(WorkspaceSelectorModelTest, DisabledChoicesCarryTheSuffixOnlyWhenOneIsGiven) {
    const auto withSuffix = WorkspaceSelectorModel::build(kWorkspaces, QStringLiteral("t1"), std::nullopt,
                                                          {QStringLiteral("t1")}, QStringLiteral("current"));
    EXPECT_EQ(labels(withSuffix), (QStringList{"My Links", "Recipes — current", "t2"}));
    EXPECT_TRUE(withSuffix.choices[1].disabled);
    // A disabled choice can still be the selected one, and its closed label then carries the
    // suffix too.
    EXPECT_EQ(withSuffix.closedLabel, "Recipes — current");
    const auto withoutSuffix = WorkspaceSelectorModel::build(kWorkspaces, QStringLiteral("t1"), std::nullopt,
                                                             {QStringLiteral("t1")}, std::nullopt);
    EXPECT_EQ(labels(withoutSuffix), (QStringList{"My Links", "Recipes", "t2"}));
    // The disabled flag does not depend on the suffix; without one only the label stays plain.
    EXPECT_TRUE(withoutSuffix.choices[1].disabled);
}

} // namespace
