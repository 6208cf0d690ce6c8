/*
 * Builds one table in which each row holds a valid JSON document and a callable that feeds a value
 * to one decoder and drops the result. Sample texts go through sampleJson, which throws on a
 * syntax error, and then either straight into a row or through a page helper that wraps the parsed
 * records in the envelope the decoder reads. The reader template hides the decoder's type behind a
 * common function signature, so a caller can loop over unrelated types in the same way. The whole
 * table is built on the first call of decoderRows and shared by later calls.
 */
#include "wire_decoder_table.h"

#include "wire_samples.h"

#include "core/extension/ext_link_model.h"
#include "core/extension/extension_snapshot.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_category_record.h"
#include "core/models/mobile_content_hash_collision.h"
#include "core/models/mobile_devices_page.h"
#include "core/models/mobile_global_categories_page.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_link_user_state_batch_response.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/models/mobile_links_page.h"
#include "core/models/mobile_sync_conflicts_page.h"
#include "core/models/mobile_tags_page.h"
#include "core/network/mobile_account_records.h"
#include "core/network/mobile_links_import_response.h"
#include "core/network/mobile_media_record.h"
#include "core/network/mobile_signed_url.h"
#include "core/network/mobile_sync_delta_models.h"
#include "core/network/mobile_team_records.h"
#include "core/network/processing_response.h"
#include "core/services/device_resolve_response.h"
#include "data/export/links_export_codec.h"
#include "data/remote/hosted/hosted_session.h"
#include "data/remote/hosted/hosted_user.h"
#include "data/repositories/user_settings_repository_impl.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace qmtest {

using namespace qm;

// The top level has to be an object or an array, the two forms a QJsonDocument can hold. The
// exception carries the sample text itself, so the bad constant can be found from the message
// alone.
QJsonValue sampleJson(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    // Without this check a broken text would give a null document, then an empty array, and
    // object() would turn that into an empty object. The row would still run, but its decoder
    // would start from a document with no fields.
    if (error.error != QJsonParseError::NoError)
        throw std::invalid_argument(std::string("bad sample JSON: ") + text);
    // For a document that is not an object, array() is the remaining choice, so an array sample
    // such as [1] comes back as an array value and not as an empty object.
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

namespace {

// For samples that must be objects. An array at the top level passes sampleJson, but toObject()
// makes an empty object of it without an error, so the text has to start with a brace.
QJsonObject object(const char* text) {
    return sampleJson(text).toObject();
}

// Works for a type with a static fromJson that accepts a QJsonObject. A value that is not an
// object reaches the decoder as an empty object: both the number 5 and the array [1] become {}.
// The cast to void marks the result as dropped on purpose, since a row is about the run of the
// decoder and not about what it returns.
template <typename T> std::function<void(const QJsonValue&)> reader() {
    return [](const QJsonValue& json) { (void)T::fromJson(json.toObject()); };
}

// The same instant as 1714552200 seconds since the epoch, which is the expires_at of the session
// sample below.
const char* kTime = "2024-05-01T08:30:00.000Z";

// The last page of a listing: has_more is false, so next_cursor is null, and count is 1 for the
// single link. The locale text belongs to l1 while the cleared list names l2, so one link does not
// appear as both translated and cleared.
QJsonObject linksPage() {
    return QJsonObject{
        {"data", QJsonArray{object(samples::kLink)}},
        {"meta", QJsonObject{{"count", 1},
                             {"has_more", false},
                             {"next_cursor", QJsonValue::Null},
                             {"max_updated_at", kTime}}},
        {"server_time", kTime},
        {"link_locale_text", QJsonArray{QJsonObject{{"link_id", "l1"}, {"locale", "de"}, {"title", "T"}}}},
        {"cleared_link_locale_text", QJsonArray{"l2"}},
    };
}

// The envelope of linksPage without max_updated_at and the two locale lists. A field added to one
// envelope is not picked up by the other, because each is written out in full.
QJsonObject tagsPage() {
    return QJsonObject{
        {"data", QJsonArray{object(samples::kTag)}},
        {"meta", QJsonObject{{"count", 1}, {"has_more", false}, {"next_cursor", QJsonValue::Null}}},
        {"server_time", kTime},
    };
}

// The count is fixed at 1 because exactly one item is wrapped. The item text must be a single
// object, for example {"id": "l1"}, which gives {"data": [{"id": "l1"}], "meta": {"count": 1}}.
QJsonObject dataPage(const char* item) {
    return QJsonObject{{"data", QJsonArray{object(item)}}, {"meta", QJsonObject{{"count", 1}}}};
}

// Here the changed records sit in one list per kind at the top level, with no data or meta key.
// The deleted ids l2, c2 and t2 differ from the ids of the records sent, l1, c1 and t1, so no item
// is both changed and deleted. The truncated object has a flag for each of the four record lists
// and for each of the three deleted lists.
QJsonObject deltaPage() {
    return QJsonObject{
        {"links", QJsonArray{object(samples::kLink)}},
        {"categories", QJsonArray{object(samples::kCategory)}},
        {"tags", QJsonArray{object(samples::kTag)}},
        {"link_user_state", QJsonArray{object(samples::kUserState)}},
        {"deleted", QJsonObject{{"links", QJsonArray{"l2"}},
                                {"categories", QJsonArray{"c2"}},
                                {"tags", QJsonArray{"t2"}}}},
        {"truncated", QJsonObject{{"links", false},
                                  {"categories", false},
                                  {"tags", false},
                                  {"link_user_state", false},
                                  {"deleted_links", false},
                                  {"deleted_categories", false},
                                  {"deleted_tags", false}}},
        {"server_time", kTime},
        {"link_locale_text", QJsonArray{QJsonObject{{"link_id", "l1"}, {"locale", "de"}, {"title", "T"}}}},
        {"cleared_link_locale_text", QJsonArray{"l2"}},
    };
}

// The expiry is given twice, as a point in time and as a lifetime. Against the fixed clock of
// 1714550000 used in the session row, expires_at lies 2200 seconds ahead, while expires_in would
// put the end at 1714553600. A decoder's choice between the two therefore shows in its result.
QJsonObject hostedSession() {
    return QJsonObject{{"access_token", "at"},   {"refresh_token", "rt"},
                       {"token_type", "bearer"}, {"expires_at", 1714552200},
                       {"expires_in", 3600},     {"user", object(samples::kHostedUser)}};
}

} // namespace

// The local static is filled once, on the first call, and the language makes that step
// thread-safe. If a sample throws while the table is being built, the exception reaches the caller
// and the next call starts building again.
const QList<DecoderRow>& decoderRows() {
    // Rows give name, type, sample and call, in the field order of DecoderRow. The name tells rows
    // apart; the type does not, since MobileDataPage stands in three of them. Four decoders do not
    // fit reader and have their own lambda. ProcessingResponse takes the raw value, so it sees
    // input that is not an object as it is. HostedSession and UserSettingsRepositoryImpl also need
    // a time, fixed at 1714550000 so that a run does not depend on the clock. LinksExportCodec is
    // entered through decode.
    static const QList<DecoderRow> rows = {
        {"link record", "MobileLinkRecord", object(samples::kLink), reader<MobileLinkRecord>()},
        {"links page", "MobileLinksPage", linksPage(), reader<MobileLinksPage>()},
        {"tag record", "MobileTagRecord", object(samples::kTag), reader<MobileTagRecord>()},
        {"tags page", "MobileTagsPage", tagsPage(), reader<MobileTagsPage>()},
        {"category record", "MobileCategoryRecord", object(samples::kCategory),
         reader<MobileCategoryRecord>()},
        {"global category record", "MobileGlobalCategoryRecord", object(samples::kGlobalCategory),
         reader<MobileGlobalCategoryRecord>()},
        {"global categories page", "MobileDataPage", dataPage(samples::kGlobalCategory),
         reader<MobileGlobalCategoriesPage>()},
        {"id record", "MobileIdRecord", object(R"({"id": "l1"})"), reader<MobileIdRecord>()},
        {"id records page", "MobileDataPage", dataPage(R"({"id": "l1"})"), reader<MobileIdRecordsPage>()},
        {"device record", "MobileDeviceRecord", object(samples::kDevice), reader<MobileDeviceRecord>()},
        {"devices page", "MobileDataPage", dataPage(samples::kDevice), reader<MobileDevicesPage>()},
        {"link user state record", "MobileLinkUserStateRecord", object(samples::kUserState),
         reader<MobileLinkUserStateRecord>()},
        {"link user state page", "MobileLinkUserStatePage",
         QJsonObject{{"records", QJsonArray{object(samples::kUserState)}}, {"server_time", kTime}},
         reader<MobileLinkUserStatePage>()},
        {"link user state batch answer", "MobileLinkUserStateBatchResponse", object(R"({"upserted": 2})"),
         reader<MobileLinkUserStateBatchResponse>()},
        {"batch upsert answer", "MobileBatchUpsertResponse", object(R"({"data": {"upserted": 1,
                             "content_hash_collisions": [{"dropped_id": "l2", "existing_id": "l1"}]}})"),
         reader<MobileBatchUpsertResponse>()},
        {"content hash collision", "MobileContentHashCollision",
         object(R"({"dropped_id": "l2", "existing_id": "l1"})"), reader<MobileContentHashCollision>()},
        {"batch soft delete answer", "MobileBatchSoftDeleteResponse",
         object(R"({"requested": 2, "soft_deleted": 2})"), reader<MobileBatchSoftDeleteResponse>()},
        {"link status", "MobileLinkStatus", object(samples::kLinkStatus), reader<MobileLinkStatus>()},
        {"sync conflict", "MobileSyncConflict", object(samples::kConflict), reader<MobileSyncConflict>()},
        {"sync conflicts page", "MobileSyncConflictsPage",
         QJsonObject{{"data", QJsonArray{object(samples::kConflict)}}, {"meta", QJsonObject{{"count", 1}}}},
         reader<MobileSyncConflictsPage>()},
        {"sync delta page", "MobileSyncDeltaPage", deltaPage(), reader<MobileSyncDeltaPage>()},
        {"team record", "MobileTeamRecord", object(samples::kTeam), reader<MobileTeamRecord>()},
        {"member record", "MobileMemberRecord", object(samples::kMember), reader<MobileMemberRecord>()},
        {"dissolve progress", "MobileDissolveProgress", object(samples::kDissolve),
         reader<MobileDissolveProgress>()},
        {"invite list item", "MobileInviteListItem", object(samples::kInvite),
         reader<MobileInviteListItem>()},
        {"created invite", "MobileCreateInviteResponse", object(samples::kCreatedInvite),
         reader<MobileCreateInviteResponse>()},
        {"invite preview", "MobileInvitePreview", object(samples::kInvitePreview),
         reader<MobileInvitePreview>()},
        {"accepted invite", "MobileAcceptInviteResponse", object(samples::kAcceptedInvite),
         reader<MobileAcceptInviteResponse>()},
        {"merge ticket", "MobileMergeTicketCreated", object(samples::kTicket),
         reader<MobileMergeTicketCreated>()},
        {"merge result", "MobileMergeExecuteResult", object(samples::kMergeResult),
         reader<MobileMergeExecuteResult>()},
        {"profile", "MobileProfileRecord", object(samples::kProfile), reader<MobileProfileRecord>()},
        {"storage usage", "MobileStorageUsage", object(samples::kStorage), reader<MobileStorageUsage>()},
        {"media record", "MobileMediaRecord", object(samples::kMedia), reader<MobileMediaRecord>()},
        {"signed address", "MobileSignedUrl", object(samples::kSignedUrl), reader<MobileSignedUrl>()},
        {"links import answer", "MobileLinksImportResponse", object(samples::kImport),
         reader<MobileLinksImportResponse>()},
        {"processing answer", "ProcessingResponse", object(samples::kProcessing),
         [](const QJsonValue& json) { (void)ProcessingResponse::fromJson(json); }},
        {"device resolution", "DeviceResolveResponse", object(samples::kDeviceResolve),
         reader<DeviceResolveResponse>()},
        {"hosted identity", "HostedIdentity",
         object(
             R"({"id": "i1", "identity_id": "ii1", "provider": "google", "identity_data": {"email": "a"}})"),
         reader<HostedIdentity>()},
        {"hosted user", "HostedUser", object(samples::kHostedUser), reader<HostedUser>()},
        {"hosted session", "HostedSession", hostedSession(),
         [](const QJsonValue& json) {
             (void)HostedSession::fromJson(json.toObject(),
                                           QDateTime::fromSecsSinceEpoch(1714550000, Qt::UTC));
         }},
        {"settings row", "UserSettingsEntity", object(samples::kSettings),
         [](const QJsonValue& json) {
             (void)UserSettingsRepositoryImpl::rowToEntity(json.toObject(),
                                                           QDateTime::fromSecsSinceEpoch(1714550000, Qt::UTC));
         }},
        {"extension link", "ExtLinkModel", object(samples::kExtLink), reader<ExtLinkModel>()},
        {"extension tag", "ExtTagModel", object(samples::kExtTag), reader<ExtTagModel>()},
        {"extension category", "ExtCategoryModel", object(samples::kExtCategory), reader<ExtCategoryModel>()},
        {"extension snapshot", "ExtensionSnapshot",
         QJsonObject{{"user_id", "u1"},
                     {"refreshed_at", kTime},
                     {"links", QJsonArray{object(samples::kExtLink)}},
                     {"tags", QJsonArray{object(samples::kExtTag)}},
                     {"categories", QJsonArray{object(samples::kExtCategory)}}},
         reader<ExtensionSnapshot>()},
        {"links export file", "LinksExportCodec", object(samples::kExport),
         [](const QJsonValue& json) { (void)LinksExportCodec::decode(json.toObject()); }},
    };
    // Every call hands out the same list, so a reference to a row stays usable until static
    // objects are destroyed at exit.
    return rows;
}

} // namespace qmtest
