/*
 * Checks that a stored link row survives the trip to the domain entity and back, and that the
 * columns the mapper leaves alone stay out of the write. Each test starts from one fully filled
 * row, turns it into an entity and, in most cases, back into a companion, the partial row used for
 * writing. A companion field has three conditions the tests keep apart: a value, an explicit null
 * that clears the column, and absent, which leaves it unwritten. No database is opened; the table
 * definition serves only to walk the columns by position.
 */
#include "data/database/tables/extracted_urls_table.h"
#include "data/database/tables/links_table.h"
#include "data/mappers/link_mapper.h"

#include <gtest/gtest.h>

using qm::LinkMapper;

namespace {

// Whole seconds since the epoch, so small distinct numbers such as 1000 and 2000 tell the time
// columns apart and compare exactly.
QDateTime at(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs);
}

// A row with every column set to a distinct value.
qm::LinkEntry fullRow() {
    // Designated initialisers must follow the declaration order of the struct, so a new field goes
    // in at its place there, not at the end. Fields not named here keep their defaults.
    return qm::LinkEntry{
        .id = QStringLiteral("id"),
        .userId = QStringLiteral("user"),
        .workspaceId = QStringLiteral("ws"),
        .url = QStringLiteral("https://example.com"),
        .title = QStringLiteral("Title"),
        .description = QStringLiteral("description"),
        .contentSummary = QStringLiteral("summary"),
        .categoryId = QStringLiteral("category"),
        .sourceType = QStringLiteral("document_pdf"),
        .localMediaPath = QStringLiteral("media/a.pdf"),
        .remoteMediaPath = QStringLiteral("remote/a.pdf"),
        .aiTags = QStringLiteral("a,b"),
        .isFavorite = true,
        .isRead = true,
        .readAt = at(1000),
        .isPrivate = true,
        .syncedAt = at(2000),
        .isDeleted = true,
        .deletedAt = at(2500),
        .version = 9,
        .createdAt = at(3000),
        .updatedAt = at(4000),
        .rawInformation = QStringLiteral("raw"),
        .aiProcessedAt = at(5000),
        .aiProcessingState = QStringLiteral("completed"),
        .aiModelUsed = QStringLiteral("model"),
        .contentHash = QStringLiteral("hash"),
        .contentLanguage = QStringLiteral("de"),
        .bodyHash = QStringLiteral("body"),
        .contentEdited = true,
        .lastHealthCheckAt = at(6000),
        .httpStatusCode = 404,
        .contentFormat = QStringLiteral("markdown"),
        .contentAccess = QStringLiteral("paywall"),
        .createdByDeviceId = QStringLiteral("device"),
        .syncBlockedReason = QStringLiteral("blocked"),
        .aiProcessingError = QStringLiteral("noretry:x"),
        .originalFileName = QStringLiteral("Annual report.pdf"),
    };
}

// Columns toCompanion must leave absent, named as fieldName() returns them. A column added to the
// table fails the round-trip test until it is either carried by the mapper, which also raises the
// expected count there, or listed here.
const QStringList kNotCarried{QStringLiteral("isDeleted"), QStringLiteral("deletedAt"),
                              QStringLiteral("version"), QStringLiteral("contentEdited"),
                              QStringLiteral("createdByDeviceId"), QStringLiteral("localRev"),
                              QStringLiteral("readRev"), QStringLiteral("readSyncedRev"),
                              QStringLiteral("sentRev")};

} // namespace

// Walks the table definition instead of a handwritten field list, so a column that the mapper
// forgets is noticed without a change to this test.
TEST(LinkMapper, RowToEntityAndBackCarriesThe33ColumnsUnchanged) {
    const qm::LinkEntry row = fullRow();
    const qm::LinksCompanion companion = LinkMapper::toCompanion(LinkMapper::toEntity(row));
    const qm::TableDef& table = qm::LinksTable::definition();
    // toColumns() gives one slot per table column in the table's order, which is why the loop
    // below can use a single index for the definition, the mapped values and the expected ones.
    const qm::ColumnValues values = companion.toColumns();
    // The row written back as a full partial row: every column present with the row's value.
    const qm::ColumnValues stored = qm::LinksCompanion{.id = row.id,
                                                       .userId = row.userId,
                                                       .workspaceId = *row.workspaceId,
                                                       .url = *row.url,
                                                       .title = row.title,
                                                       .description = *row.description,
                                                       .contentSummary = *row.contentSummary,
                                                       .categoryId = *row.categoryId,
                                                       .sourceType = row.sourceType,
                                                       .localMediaPath = *row.localMediaPath,
                                                       .remoteMediaPath = *row.remoteMediaPath,
                                                       .aiTags = *row.aiTags,
                                                       .isFavorite = row.isFavorite,
                                                       .isRead = row.isRead,
                                                       .readAt = *row.readAt,
                                                       .isPrivate = row.isPrivate,
                                                       .syncedAt = *row.syncedAt,
                                                       .isDeleted = row.isDeleted,
                                                       .deletedAt = *row.deletedAt,
                                                       .version = row.version,
                                                       .createdAt = row.createdAt,
                                                       .updatedAt = row.updatedAt,
                                                       .rawInformation = *row.rawInformation,
                                                       .aiProcessedAt = *row.aiProcessedAt,
                                                       .aiProcessingState = row.aiProcessingState,
                                                       .aiModelUsed = *row.aiModelUsed,
                                                       .contentHash = *row.contentHash,
                                                       .contentLanguage = *row.contentLanguage,
                                                       .bodyHash = *row.bodyHash,
                                                       .contentEdited = row.contentEdited,
                                                       .lastHealthCheckAt = *row.lastHealthCheckAt,
                                                       .httpStatusCode = *row.httpStatusCode,
                                                       .contentFormat = *row.contentFormat,
                                                       .contentAccess = *row.contentAccess,
                                                       .createdByDeviceId = *row.createdByDeviceId,
                                                       .syncBlockedReason = *row.syncBlockedReason,
                                                       .aiProcessingError = *row.aiProcessingError,
                                                       .originalFileName = *row.originalFileName}
                                        .toColumns();
    // Counts the columns that really were compared, for the check after the loop.
    int present = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const QString field = table.columns[i].fieldName();
        SCOPED_TRACE(field.toStdString());
        // An empty slot means the column takes no part in the write, so storing a mapped entity
        // cannot overwrite, for example, the version or the deletion mark with a value the entity
        // does not hold.
        if (kNotCarried.contains(field)) {
            EXPECT_FALSE(values[i].has_value());
        } else {
            // ASSERT leaves the test at once, so the next line never dereferences an empty slot of
            // the mapped values.
            ASSERT_TRUE(values[i].has_value());
            EXPECT_EQ(*values[i], *stored[i]);
            ++present;
        }
    }
    // Guards the exclusion list itself: if the mapper dropped a column and its name were also
    // added to kNotCarried, the loop would still pass, but only 32 columns would be counted.
    EXPECT_EQ(present, 33);
}

// An empty optional in the row has to come back as null, not as absent. With absent, a description
// removed from the entity would stay in the database, because an update would skip the column.
TEST(LinkMapper, AbsentFieldsBecomeNullSoStoringClearsThem) {
    qm::LinkEntry row = fullRow();
    row.description = std::nullopt;
    row.workspaceId = std::nullopt;
    row.httpStatusCode = std::nullopt;
    row.originalFileName = std::nullopt;
    const qm::LinksCompanion companion = LinkMapper::toCompanion(LinkMapper::toEntity(row));
    EXPECT_TRUE(companion.originalFileName.isNull());
    EXPECT_TRUE(companion.description.isNull());
    EXPECT_TRUE(companion.workspaceId.isNull());
    EXPECT_TRUE(companion.httpStatusCode.isNull());
    // A control: the url was left in place, so it must still carry its value next to the four
    // cleared fields.
    EXPECT_EQ(companion.url.value(), QStringLiteral("https://example.com"));
}

// The source row has isDeleted set and a deletion time, yet toEntity neither refuses it nor
// changes the other fields. Sorting out deleted rows is therefore up to whoever reads them.
TEST(LinkMapper, EntityOfADeletedRowWithoutExtrasIsOrdinary) {
    const qm::LinkEntity entity = LinkMapper::toEntity(fullRow());
    EXPECT_EQ(entity.id(), QStringLiteral("id"));
    EXPECT_EQ(entity.httpStatusCode(), 404);
    EXPECT_EQ(entity.readAt(), at(1000));
    // Tags and extracted URLs come only from the extras argument, which is left out here. The
    // row's aiTags text "a,b" is not split into tags.
    EXPECT_TRUE(entity.tags().isEmpty());
    EXPECT_TRUE(entity.extractedUrls().isEmpty());
    // The display texts stay empty as well; they do not fall back to the row's own title "Title"
    // or its summary.
    EXPECT_EQ(entity.displayTitle(), std::nullopt);
    EXPECT_EQ(entity.displaySummary(), std::nullopt);
}

// Extras are data that the link row does not hold itself: tags, extracted URLs and display texts.
// They are passed beside the row and have to reach the entity unchanged.
TEST(LinkMapper, ExtrasBecomeTheFieldsOfTheSameName) {
    const qm::TagEntity tag({.id = QStringLiteral("t"), .name = QStringLiteral("tag"), .linkCount = 3});
    // Filled by position. The empty fourth value is the description, which must come out as null
    // when the URL is mapped back at the end of the test.
    const qm::ExtractedUrl urlRow{QStringLiteral("u"), QStringLiteral("id"),    QStringLiteral("https://x"),
                                  std::nullopt,        QStringLiteral("video"), at(1)};
    const qm::LinkEntity entity =
        LinkMapper::toEntity(fullRow(), {.tags = {tag},
                                         .extractedUrls = {LinkMapper::toEntity(urlRow)},
                                         .displayTitle = QStringLiteral("  Titel  "),
                                         .displaySummary = QStringLiteral("Zusammenfassung")});
    // The size is asserted before front() is called, since front() on an empty list is undefined.
    ASSERT_EQ(entity.tags().size(), 1);
    EXPECT_EQ(entity.tags().front().linkCount(), 3);
    ASSERT_EQ(entity.extractedUrls().size(), 1);
    EXPECT_EQ(entity.extractedUrls().front().type(), QStringLiteral("video"));
    EXPECT_EQ(entity.extractedUrls().front().id(), QStringLiteral("u"));
    EXPECT_EQ(entity.displayTitle(), QStringLiteral("  Titel  ")); // copied as given, never trimmed here
    EXPECT_EQ(entity.displaySummary(), QStringLiteral("Zusammenfassung"));

    // The way back for an extracted URL takes the id of the owning link as a separate argument,
    // and that argument becomes linkId.
    const qm::ExtractedUrlsCompanion back =
        LinkMapper::toCompanion(QStringLiteral("id"), entity.extractedUrls().front());
    // The entity's own id "u" and the row's creation time at(1) are not written back. Both columns
    // stay absent, so storing the URL does not reuse the old identity.
    EXPECT_TRUE(back.id.isAbsent());
    EXPECT_TRUE(back.createdAt.isAbsent());
    EXPECT_EQ(back.linkId.value(), QStringLiteral("id"));
    EXPECT_EQ(back.urlType.value(), QStringLiteral("video"));
    EXPECT_TRUE(back.description.isNull());
}
