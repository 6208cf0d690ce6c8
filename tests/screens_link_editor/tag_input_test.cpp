// The tag picker: suggestions, adding by name (existing in any letter case, else provisional) and removing.

#include "domain/entities/user_entity.h"
#include "presentation/view_models/link_editor/tag_input_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Drives a tag input model without any view, over a catalogue of five tags, and reads back its
// chosen tags, its suggestions and its signals. Tags go in by two ways: pick() takes the id of a
// catalogue tag, while submit() takes typed text, which is matched to a catalogue name or becomes
// a new tag. The fixture gives each test an empty selection, one workspace and a fixed clock.
qm::TagEntity tag(const QString& id, const QString& name) {
    return qm::TagEntity({id, QStringLiteral("user-1"), name, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
                          QStringLiteral("ws-1"), 3});
}

QStringList names(const QList<qm::TagEntity>& tags) {
    QStringList out;
    for (const qm::TagEntity& t : tags)
        out.append(t.name());
    return out;
}

class TagInputTest : public ::testing::Test {
protected:
    TagInputTest() : model([] { return QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC); }) {
        model.setInitialTags({});
        model.setWorkspaceId(QStringLiteral("ws-1"));
        model.setCatalogue({tag(QStringLiteral("t-art"), QStringLiteral("Art")),
                            tag(QStringLiteral("t-archive"), QStringLiteral("Archive")),
                            tag(QStringLiteral("t-car"), QStringLiteral("Car")),
                            tag(QStringLiteral("t-news"), QStringLiteral("news")),
                            tag(QStringLiteral("t-moscow"), QStringLiteral("Москва"))});
    }
    qm::TagInputModel model;
};

TEST_F(TagInputTest, SuggestsFromTwoLettersChosenFirstThenPrefixThenName) {
    model.setQuery(QStringLiteral("a"));
    // One letter is too short a query, so even Art and Archive, which start with it, are not
    // offered.
    EXPECT_TRUE(model.matches().isEmpty());
    model.pick(QStringLiteral("t-art"));
    model.setQuery(QStringLiteral(" AR "));
    // The query is trimmed and its case ignored. Art leads because it is chosen; by name alone
    // Archive would come before it. Car only contains "ar", so it follows the two that start with
    // it.
    EXPECT_EQ(names(model.matches()), (QStringList{QStringLiteral("Art"), QStringLiteral("Archive"), QStringLiteral("Car")}));
    const QVariantMap first = model.suggestionItems().first().toMap();
    EXPECT_TRUE(first.value(QStringLiteral("chosen")).toBool());
    // The highlighted part keeps the tag's own spelling, "Ar", not the "AR" that was typed.
    EXPECT_EQ(first.value(QStringLiteral("match")).toString(), QStringLiteral("Ar"));
    const QVariantMap car = model.suggestionItems().last().toMap();
    EXPECT_EQ(car.value(QStringLiteral("before")).toString(), QStringLiteral("C"));
    // Car is split around "ar": "C" stands before the match and nothing is left after it.
    EXPECT_EQ(car.value(QStringLiteral("after")).toString(), QString());
}

TEST_F(TagInputTest, SubmittingReusesACatalogueTagInAnyLetterCase) {
    QSignalSpy edited(&model, &qm::TagInputModel::edited);
    QSignalSpy cleared(&model, &qm::TagInputModel::inputCleared);
    model.submit(QStringLiteral("  News "));
    ASSERT_EQ(model.tags().size(), 1);
    // The trimmed "News" finds the catalogue's "news", so the existing id is used and no second
    // tag is made.
    EXPECT_EQ(model.tags().first().id(), QStringLiteral("t-news"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(cleared.count(), 1);

    // Non-Latin letters fold too: "москва" is the catalogue's "Москва".
    model.submit(QStringLiteral("москва"));
    EXPECT_EQ(model.tags().last().id(), QStringLiteral("t-moscow"));

    // Already chosen in another letter case: nothing is added, the field empties.
    model.submit(QStringLiteral("NEWS"));
    model.submit(QStringLiteral("МОСКВА"));
    EXPECT_EQ(model.tags().size(), 2);
    EXPECT_EQ(edited.count(), 2);
    // Four submits have each emptied the field, but only the first two changed the selection, so
    // edited stays at 2 while inputCleared reaches 4.
    EXPECT_EQ(cleared.count(), 4);
}

TEST_F(TagInputTest, BlankNamesAddNothingAndUnknownNamesAreProvisional) {
    model.submit(QStringLiteral("   "));
    EXPECT_TRUE(model.tags().isEmpty());

    model.submit(QStringLiteral(" Reading list "));
    ASSERT_EQ(model.tags().size(), 1);
    const qm::TagEntity& fresh = model.tags().first();
    EXPECT_EQ(fresh.name(), QStringLiteral("Reading list"));
    // A name without a match gets a tag built on the spot: a non-empty id, the guest user as
    // owner, the model's current workspace and no links.
    EXPECT_EQ(fresh.userId(), qm::kGuestUserId);
    EXPECT_EQ(fresh.workspaceId(), QStringLiteral("ws-1"));
    EXPECT_EQ(fresh.linkCount(), 0);
    EXPECT_FALSE(fresh.id().isEmpty());
}

TEST_F(TagInputTest, NamesAreCutAtSixtyFourCharacters) {
    const QString longName = QString(70, QLatin1Char('x'));
    model.submit(longName);
    ASSERT_EQ(model.tags().size(), 1);
    // 70 characters go in and 64 are kept; the name is shortened, not refused.
    EXPECT_EQ(model.tags().first().name().size(), qm::TagInputModel::kMaxTagLength);
    EXPECT_EQ(model.maxLength(), 64);
}

TEST_F(TagInputTest, AChosenSuggestionCannotBeAddedTwiceAndRemovalReports) {
    model.pick(QStringLiteral("t-car"));
    // The second pick of the same id changes nothing: it neither adds a duplicate nor takes the
    // tag off again.
    model.pick(QStringLiteral("t-car"));
    EXPECT_EQ(model.tags().size(), 1);
    // The spy is created after the picks, so the one signal it counts is the removal's.
    QSignalSpy edited(&model, &qm::TagInputModel::edited);
    model.remove(QStringLiteral("t-car"));
    EXPECT_TRUE(model.tags().isEmpty());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(TagInputTest, InitialTagsAreTakenOnce) {
    // A model of its own is needed, because the fixture has already given its model the initial
    // tags.
    qm::TagInputModel fresh([] { return QDateTime::currentDateTimeUtc(); });
    fresh.setInitialTags({tag(QStringLiteral("a"), QStringLiteral("A"))});
    // The second call is ignored: an empty list does not wipe the tag taken from the first.
    fresh.setInitialTags({});
    EXPECT_EQ(fresh.tags().size(), 1);
}

} // namespace

namespace {

TEST_F(TagInputTest, ALongNameIsCutOnACharacterBoundary) {
    // 63 letters and then an emoji, a surrogate pair whose first half is the 64th unit.
    const QString name = QString(63, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x93\x9A") + QStringLiteral("more");
    model.submit(name);
    ASSERT_EQ(model.tags().size(), 1);
    const QString kept = model.tags().first().name();
    // A plain cut at 64 units would keep the 63 letters and half of the emoji. The whole pair is
    // dropped instead, so the name ends up one unit under the limit.
    EXPECT_EQ(kept, QString(63, QLatin1Char('a')));
    EXPECT_FALSE(kept.back().isHighSurrogate());
    EXPECT_EQ(kept.toUtf8().toStdString().find('\xED'), std::string::npos) << "no lone surrogate";
}

} // namespace
