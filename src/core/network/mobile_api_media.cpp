// Media endpoints of the mobile API client.
#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/network/media_storage_path.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_media_record.h"
#include "core/network/mobile_signed_url.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// The "data" object of a media answer.
QJsonObject dataObject(const HttpResponse& response, const char* context) {
    const QJsonValue body = MobileApiClient::requiredData(response);
    const QJsonValue data = body.toObject().value("data"_L1);
    if (!body.isObject() || !data.isObject())
        throw MalformedDataException(QLatin1String(context) + QStringLiteral(": \"data\" must be an object"));
    return data.toObject();
}

// A quoted form-data parameter value: quotes and line breaks would end the header early, so they are
// percent-encoded as browsers do.
QByteArray quotedParameter(const QString& value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace('%', "%25").replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

QHttpPart textPart(const char* name, const QString& value) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QByteArray("form-data; name=\"") + name + '"');
    part.setBody(value.toUtf8());
    return part;
}

} // namespace

QCoro::Task<MobileSignedUrl> MobileApiClient::getMediaSignedUrl(QString storagePath) {
    HttpRequest request("GET", u"/media/"_s + media_storage_path::encodedForUrl(storagePath));
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileSignedUrl::fromJson(dataObject(response, "MobileSignedUrl"));
}

QCoro::Task<MobileMediaRecord> MobileApiClient::uploadMedia(QString filePath, QString fileName,
                                                            QString linkId, QString workspaceId) {
    auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    auto* file = new QFile(filePath, multipart.get());
    if (!file->open(QIODevice::ReadOnly))
        throw StorageException(u"Cannot read the file to upload: "_s + file->errorString());

    multipart->append(textPart("link_id", linkId));
    multipart->append(textPart("filename", fileName));
    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=" + quotedParameter(fileName));
    filePart.setBodyDevice(file);
    multipart->append(filePart);
    if (!workspaceId.isEmpty())
        multipart->append(textPart("workspace_id", workspaceId));

    HttpRequest request("POST", u"/media/upload"_s);
    request.setMultipartBody(std::move(multipart));
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileMediaRecord::fromJson(dataObject(response, "MobileMediaRecord"));
}

} // namespace qm
