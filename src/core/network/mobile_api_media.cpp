// Media endpoints of the mobile API client.
#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/network/media_storage_path.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_media_record.h"
#include "core/network/mobile_signed_url.h"

#include <QFile>
#include <QJsonObject>
#include <QUuid>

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

// A form-data body built in memory: it goes out through the send-once path of every other request that
// creates something. Qt sends a rewindable multipart body a second time by itself when the connection drops
// before the answer, and the server names each stored file, so a second upload would leave an orphan.
class FormData {
public:
    FormData() : m_boundary("quillmere-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {}

    void addText(const char* name, const QString& value) {
        add(QByteArray("form-data; name=\"") + name + '"', value.toUtf8());
    }
    void addFile(const QString& fileName, const QByteArray& bytes) {
        add("form-data; name=\"file\"; filename=" + quotedParameter(fileName), bytes);
    }
    QByteArray body() const { return m_body + "--" + m_boundary + "--\r\n"; }
    QByteArray contentType() const { return "multipart/form-data; boundary=" + m_boundary; }

private:
    void add(const QByteArray& disposition, const QByteArray& bytes) {
        m_body += "--" + m_boundary + "\r\nContent-Disposition: " + disposition + "\r\n\r\n" + bytes + "\r\n";
    }

    QByteArray m_boundary;
    QByteArray m_body;
};

} // namespace

QCoro::Task<MobileSignedUrl> MobileApiClient::getMediaSignedUrl(QString storagePath) {
    HttpRequest request("GET", u"/media/"_s + media_storage_path::encodedForUrl(storagePath));
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileSignedUrl::fromJson(dataObject(response, "MobileSignedUrl"));
}

QCoro::Task<MobileMediaRecord> MobileApiClient::uploadMedia(QString filePath, QString fileName,
                                                            QString linkId, QString workspaceId) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageException(u"Cannot read the file to upload: "_s + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StorageException(u"Cannot read the file to upload: "_s + file.errorString());
    file.close();

    FormData form;
    form.addText("link_id", linkId);
    form.addText("filename", fileName);
    form.addFile(fileName, bytes);
    const QString scoped = workspaceIdToSend(workspaceId);
    if (!scoped.isEmpty())
        form.addText("workspace_id", scoped);

    HttpRequest request("POST", u"/media/upload"_s);
    request.setBody(form.body(), form.contentType());
    const HttpResponse response = co_await execute(std::move(request));
    co_return MobileMediaRecord::fromJson(dataObject(response, "MobileMediaRecord"));
}

} // namespace qm
