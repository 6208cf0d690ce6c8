// Media upload, signed URLs and the signed download route.
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"

#include <QJsonArray>
#include <QMimeDatabase>
#include <QUuid>

namespace qmtest {

using namespace fakerows;

// Stores a random token that the "/signed/{token}" route below resolves. With `bytes` the entry
// carries its own content; without them the path is looked up at download time, so a file replaced
// after signing is served in its new form. The expiry is fixed here: signed at 12:00 with 3600
// seconds it ends at 13:00, whatever lifetime is set later.
QString FakeApiBackend::signUrl(const QString& path, std::optional<QByteArray> bytes) {
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_state.signedUrls.insert(token,
                              FakeSignedUrl{path, now().addSecs(m_signedLifetime.count()), std::move(bytes)});
    return baseUrl().toString() + QStringLiteral("/signed/") + token;
}

// Registers upload, signing and download, which a client calls in that order: upload stores the
// bytes under a path, the GET route checks access and turns that path into a signed URL, and the
// signed route serves it without a login, since the token stands for the permission.
void FakeApiBackend::registerMediaRoutes() {
    mobileRoute("POST", "/media/upload", [this](const FakeHttpRequest& request) {
        QString linkId;
        QString filename;
        QString workspaceField;
        // Optional, so that a missing file part is told apart from an empty file, which is
        // accepted.
        std::optional<QByteArray> bytes;
        for (const FakeMultipartPart& part : request.multipartParts()) {
            if (part.name == u"link_id")
                linkId = QString::fromUtf8(part.data);
            else if (part.name == u"filename")
                filename = QString::fromUtf8(part.data);
            else if (part.name == u"workspace_id")
                workspaceField = QString::fromUtf8(part.data);
            else if (part.name == u"file")
                bytes = part.data;
        }
        // Scripted failures come before the checks of the parts, so they answer even when the
        // upload is malformed. WrongOwnerPath goes on, because it only changes the path of an
        // upload that succeeds.
        switch (m_uploadMode) {
        case UploadMode::TooLarge:
            return FakeHttpResponse::error(413, "payload_too_large",
                                           "Payload too large: storage limit reached");
        case UploadMode::TooLargeWithoutCode:
            return FakeHttpResponse::raw(413, "Request Entity Too Large", "text/plain");
        case UploadMode::Unprocessable:
            return FakeHttpResponse::error(422, "unsupported_media_type", "The file type is not supported");
        case UploadMode::ServerError:
            return FakeHttpResponse::error(500, "internal_error", "Upload failed");
        case UploadMode::Normal:
        case UploadMode::WrongOwnerPath:
            break;
        }
        if (linkId.isEmpty() || filename.isEmpty() || !bytes)
            return badRequest("invalid_upload", "link_id, filename and file are required");
        // The path is put together as owner/link_id/filename, and the GET route reads the first
        // segment as the owner. A slash inside a part would break that layout.
        if (filename.contains(u'/') || filename.contains(u'\\') || filename == u".." || linkId.contains(u'/'))
            return badRequest("invalid_upload", "filename and link_id must be single path segments");
        // The limit itself still passes: with 10, an upload of 10 bytes is stored and one of 11
        // answers 413.
        if (m_uploadLimit > 0 && bytes->size() > m_uploadLimit)
            return FakeHttpResponse::error(413, "payload_too_large", "Payload too large");
        // The path begins with the user id, or with the workspace id when one was sent and the
        // caller may use it. The GET route relies on this prefix to let other members of the
        // workspace read the file.
        QString owner = request.userId;
        if (!workspaceField.isEmpty()) {
            FakeHttpResponse denied;
            const auto workspace = scopeFor(request.userId, workspaceField, denied);
            if (!workspace)
                return denied;
            owner = workspaceField;
        }
        if (m_uploadMode == UploadMode::WrongOwnerPath)
            owner = QStringLiteral("someone-else");
        const QString path = owner + u'/' + linkId + u'/' + filename;
        const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(filename, *bytes).name();
        // ownerId is the caller whatever the path says, so an uploader can still read a file
        // stored under another prefix. A second upload to the same path replaces the first.
        m_state.media.insert(path, FakeMediaObject{request.userId, *bytes, mime, now()});
        return FakeHttpResponse::json(QJsonObject{{"data", QJsonObject{{"path", path},
                                                                       {"size_bytes", qint64(bytes->size())},
                                                                       {"mime_type", mime},
                                                                       {"created_at", nowIso()}}}});
    });
    mobileRoute("GET", "/media/{*path}", [this](const FakeHttpRequest& request) {
        const QString path = request.param("path");
        const auto object = m_state.media.constFind(path);
        if (object == m_state.media.constEnd())
            return notFound("File not found");
        // Objects are readable by their uploader and by members of the workspace that prefixes the path.
        const QString prefix = path.section(u'/', 0, 0);
        // The prefix is compared with the user id as well as checked as a workspace, because
        // uploads without a workspace use the user id, which differs from the personal workspace
        // id.
        if (object->ownerId != request.userId && prefix != request.userId &&
            !canAccess(request.userId, prefix))
            return FakeHttpResponse::error(403, "forbidden", "Not your file");
        const QString url = m_signedUrlOverride.value_or(signUrl(path, std::nullopt));
        return FakeHttpResponse::json(QJsonObject{
            {"data", QJsonObject{{"signed_url", url},
                                 {"expires_at", timeText(now().addSecs(m_signedLifetime.count()))}}}});
    });
    route("GET", "/signed/{token}", Auth::None, [this](const FakeHttpRequest& request) {
        const auto it = m_state.signedUrls.constFind(request.param("token"));
        if (it == m_state.signedUrls.constEnd())
            return FakeHttpResponse::raw(404, "Not Found");
        // The URL is already expired at the exact instant of expiresAt. This and the token check
        // come before the download mode, so a scripted mode affects only URLs that are still
        // valid.
        if (now() >= it->expiresAt)
            return FakeHttpResponse::raw(403, "Signature expired");
        switch (m_downloadMode) {
        case DownloadMode::EmptyBody:
            return FakeHttpResponse::raw(200, {}, "application/octet-stream");
        case DownloadMode::NotFound:
            return FakeHttpResponse::raw(404, "Not Found");
        case DownloadMode::HugeBody:
            return FakeHttpResponse::raw(200, QByteArray(m_hugeBytes, 'z'), "application/octet-stream");
        case DownloadMode::Normal:
            break;
        }
        // Entries with their own bytes come from the speech route, hence the fixed audio type; the
        // others take content and type from the stored media object.
        if (it->bytes)
            return FakeHttpResponse::raw(200, *it->bytes, "audio/mpeg");
        const auto object = m_state.media.constFind(it->path);
        if (object == m_state.media.constEnd())
            return FakeHttpResponse::raw(404, "Not Found");
        return FakeHttpResponse::raw(200, object->bytes, object->mimeType.toUtf8());
    });
}

} // namespace qmtest
