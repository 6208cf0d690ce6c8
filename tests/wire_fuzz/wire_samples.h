/*
 * Keeps JSON texts as constants that the decoder table parses at run time, either as single
 * records or as items inside a page. Each one is an object at its top level, as the table's
 * object() helper needs. The compiler does not look inside the raw strings, so a syntax error
 * shows only when the table is built. Ids such as u1, l1 and c1 recur across the samples, which
 * lets records be combined into one page that fits together.
 */
#pragma once

// Valid answers and records as the servers send them, the starting points of the decoder fuzz.
namespace qmtest::samples {

// Goes into three rows: the single link, the links page and the sync delta. is_read has to stay in
// the text, because the record looks at read_at only when that key is present. ai_tags uses the
// array form; the decoder also takes one comma-separated text.
inline constexpr const char* kLink = R"({
  "id": "l1", "user_id": "u1", "url": "https://example.com/a", "title": "A", "description": "d",
  "content_summary": "s", "category_id": "c1", "source_type": "web", "ai_tags": ["t1", "t2"],
  "is_favorite": true, "is_private": false, "ai_processing_state": "completed",
  "ai_processed_at": "2024-05-01T08:30:00.000Z", "created_at": "2024-05-01T08:30:00.000Z",
  "updated_at": "2024-05-01T08:30:00.000Z", "is_deleted": false, "deleted_at": null, "version": 3,
  "content_hash": "h", "remote_media_path": "w/l1/f.pdf", "workspace_id": "w1", "raw_information": "r",
  "ai_model_used": "m", "last_health_check_at": "2024-05-01T08:30:00.000Z", "http_status_code": 200,
  "content_format": "article", "content_access": "full", "created_by_device_id": "d1",
  "content_language": "en", "body_hash": "b", "content_edited": false, "is_read": true,
  "read_at": "2024-05-01T08:30:00.000Z"})";

// Shared by the tag record, the tags page and the sync delta, so a change here alters all three.
inline constexpr const char* kTag = R"({"id": "t1", "user_id": "u1", "name": "News", "workspace_id": "w1",
  "created_at": "2024-05-01T08:30:00.000Z", "updated_at": "2024-05-01T08:30:00.000Z", "version": 2,
  "is_deleted": false, "deleted_at": null})";

// Leaves out version and is_deleted, which MobileCategoryRecord also reads, so this sample takes
// the path for absent keys.
inline constexpr const char* kCategory =
    R"({"id": "c1", "user_id": "u1", "name": "Reading", "color": "#ff0000",
  "icon": "book", "created_at": "2024-05-01T08:30:00.000Z", "updated_at": "2024-05-01T08:30:00.000Z"})";

// The name is not blank, so the record uses it and does not fall back to canonical_key.
// translations maps a locale to a text and has to be an object: an array there is read as no
// translations.
inline constexpr const char* kGlobalCategory = R"({"id": "g1", "canonical_key": "news", "is_active": true,
  "merged_into_id": null, "name": "News", "translations": {"de": "Nachrichten"}})";

// Version 4 differs from the default of 1, so a version that was read can be told from one that
// was filled in.
inline constexpr const char* kUserState = R"({"link_id": "l1", "is_read": true,
  "read_at": "2024-05-01T08:30:00.000Z", "updated_at": "2024-05-01T08:30:00.000Z", "version": 4})";

// The null push_token covers a key that is present but has no value, next to an alias that is set.
inline constexpr const char* kDevice = R"({"id": "d1", "user_id": "u1", "device_name": "Laptop",
  "platform": "macos", "push_token": null, "alias": "Mine", "last_seen_at": "2024-05-01T08:30:00.000Z",
  "created_at": "2024-05-01T08:30:00.000Z", "updated_at": "2024-05-01T08:30:00.000Z"})";

// Both versions are nested objects of free shape: the local one has a version number and the
// remote one does not. A pending conflict goes with a null resolved_at.
inline constexpr const char* kConflict = R"({"id": "k1", "user_id": "u1", "entity_type": "link",
  "entity_id": "l1", "local_version": {"title": "a", "version": 2}, "remote_version": {"title": "b"},
  "resolution": "pending", "resolved_at": null, "created_at": "2024-05-01T08:30:00.000Z"})";

// suggested_tag_names must be an array; a comma-separated text gives an empty list here, unlike
// ai_tags of a link.
inline constexpr const char* kLinkStatus = R"({"id": "l1", "ai_processing_state": "completed",
  "ai_processed_at": "2024-05-01T08:30:00.000Z", "suggested_title": "T", "suggested_description": "D",
  "suggested_tag_names": ["a", "b"], "category_id": "c1", "content_language": "en"})";

inline constexpr const char* kTeam = R"({"id": "team1", "name": "Team", "role": "owner", "member_count": 3,
  "created_at": "2024-05-01T08:30:00.000Z", "max_team_size": 10})";

// Identified by user_id, with no id of its own.
inline constexpr const char* kMember = R"({"user_id": "u2", "role": "member",
  "joined_at": "2024-05-01T08:30:00.000Z", "display_name": "Ana", "email": "ana@example.com"})";

// An open invite: one of five uses is spent, revoked_at is null, and the expiry is seven days
// after creation.
inline constexpr const char* kInvite = R"({"id": "i1", "uses": 1, "max_uses": 5,
  "expires_at": "2024-05-08T08:30:00.000Z", "created_at": "2024-05-01T08:30:00.000Z", "created_by": "u1",
  "revoked_at": null})";

// The link and the QR payload are the same text and end in the token, while invite_id matches the
// id in kInvite.
inline constexpr const char* kCreatedInvite = R"({"token": "tok", "deep_link": "https://example.com/join/tok",
  "qr_payload": "https://example.com/join/tok", "expires_at": "2024-05-08T08:30:00.000Z", "invite_id": "i1"})";

inline constexpr const char* kInvitePreview = R"({"team_name": "Team", "inviter_display_name": "Ana",
  "member_count": 3, "is_full": false})";

// workspace_id holds the id of the team in kTeam.
inline constexpr const char* kAcceptedInvite = R"({"workspace_id": "team1", "role": "member",
  "already_member": false})";

// A finished run, so done equals total.
inline constexpr const char* kDissolve = R"({"status": "done", "done": 3, "total": 3})";

inline constexpr const char* kTicket = R"({"ticket_id": "tk1", "expires_at": "2024-05-01T08:30:00.000Z"})";

// error_message is null because the merge went through, with 2 of 2 items done.
inline constexpr const char* kMergeResult = R"({"status": "merged", "phase": "links", "done": 2, "total": 2,
  "error_message": null})";

inline constexpr const char* kProfile = R"({"id": "p1", "user_id": "u1", "display_name": "Ana",
  "avatar_url": null, "storage_used_bytes": 1024, "storage_limit_bytes": 1073741824,
  "created_at": "2024-05-01T08:30:00.000Z", "updated_at": "2024-05-01T08:30:00.000Z"})";

// The three numbers agree: 1073741824 minus 1024 leaves 1073740800.
inline constexpr const char* kStorage = R"({"storage_used_bytes": 1024, "storage_limit_bytes": 1073741824,
  "storage_available_bytes": 1073740800})";

// Read by rowToEntity, which takes a time besides the row.
inline constexpr const char* kSettings = R"({"user_id": "u1", "theme_mode": "dark", "view_mode": "list",
  "language": "de", "auto_sync_enabled": true, "auto_process_enabled": true, "default_files_private": false,
  "default_links_private": false, "process_private_enabled": false, "list_text_mode": "original",
  "updated_at": "2024-05-01T08:30:00.000Z"})";

inline constexpr const char* kMedia = R"({"path": "w1/l1/f.pdf", "size_bytes": 2048,
  "mime_type": "application/pdf", "created_at": "2024-05-01T08:30:00.000Z"})";

inline constexpr const char* kSignedUrl = R"({"signed_url": "https://example.com/signed/x",
  "expires_at": "2024-05-01T08:30:00.000Z"})";

// The totals are fields of their own and do not follow from items: 2 imported and 1 skipped stand
// beside a single entry.
inline constexpr const char* kImport = R"({"imported": 2, "skipped": 1, "ai_processed": 1, "got_content": 1,
  "items": [{"url": "https://example.com/a", "status": "imported", "link_id": "l1", "content_hash": "h"}]})";

// extracted_urls holds objects and suggested_tag_names plain texts, so both kinds of nested list
// are covered.
inline constexpr const char* kProcessing = R"({"link_id": "l1", "transaction_id": "tx1",
  "suggested_title": "T", "content_description": "D", "content_summary": "S", "content_format": "article",
  "content_access": "full", "suggested_category_name": "News", "suggested_tag_names": ["a"],
  "extracted_urls": [{"url": "https://example.com/b", "type": "link", "description": "b"}],
  "ai_model_used": "m", "state": "completed", "state_message": null, "resolved_url": "https://example.com/a",
  "content_language": "en", "category_id": "c1"})";

inline constexpr const char* kDeviceResolve = R"({"device_id": "d1", "platform": "macos",
  "device_name": "Laptop", "bound": true})";

// Used alone and as the user inside the hosted session. The single identity has the same content
// as the sample of the hosted identity row.
inline constexpr const char* kHostedUser = R"({"id": "u1", "email": "ana@example.com",
  "user_metadata": {"display_name": "Ana"},
  "identities": [{"id": "i1", "identity_id": "ii1", "provider": "google", "identity_data": {"email": "a"}}],
  "last_sign_in_at": "2024-05-01T08:30:00.000Z"})";

// tag_ids and tag_names each have one entry, and t1 with News matches kExtTag, so link and tag fit
// together in the snapshot row.
inline constexpr const char* kExtLink = R"({"id": "l1", "title": "A", "url": "https://example.com/a",
  "source_type": "web", "is_favorite": false, "is_private": false, "ai_processing_state": "none",
  "tag_ids": ["t1"], "tag_names": ["News"], "created_at": "2024-05-01T08:30:00.000Z",
  "updated_at": "2024-05-01T08:30:00.000Z", "description": "d", "content_summary": "s",
  "content_format": "article", "content_access": "full", "category_name": "News", "category_id": "c1",
  "ai_processed_at": null, "remote_media_path": null, "display_title": "A", "display_summary": "s"})";

inline constexpr const char* kExtTag = R"({"id": "t1", "name": "News", "link_count": 3})";

inline constexpr const char* kExtCategory = R"({"id": "g1", "name": "News", "canonical_key": "news",
  "link_count": 2})";

// The link's workspace_id points to w1, the one workspace listed, so the file is complete in
// itself.
inline constexpr const char* kExport = R"({"schema_version": "1.0", "exported_at": "2024-05-01T08:30:00.000Z",
  "app_type": "mobile", "app_version": "1.0.0", "user_id": "u1", "username": "ana",
  "workspaces": [{"id": "w1", "name": "Mine"}],
  "links": [{"id": "l1", "url": "https://example.com/a", "title": "A", "content_hash": "h",
             "workspace_id": "w1", "is_favorite": false, "is_private": false,
             "created_at": "2024-05-01T08:30:00.000Z", "updated_at": "2024-05-01T08:30:00.000Z"}]})";

} // namespace qmtest::samples
