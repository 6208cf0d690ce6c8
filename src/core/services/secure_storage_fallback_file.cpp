/*
 * Keeps string values by key in one JSON object on disk. Reads parse the file through load();
 * write() and remove() load the whole map, change it and hand all of it to store(), which replaces
 * the file. None of these coroutines suspends between loading and storing, so calls on one thread
 * cannot interleave there.
 */
#include "core/services/secure_storage_fallback_file.h"

#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SecureStorage");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

SecureStorageFallbackFile::SecureStorageFallbackFile(QString filePath) : m_filePath(std::move(filePath)) {}

QString SecureStorageFallbackFile::defaultPath() {
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("secure_storage.json"));
}

QMap<QString, QString> SecureStorageFallbackFile::load(LoadFor purpose) const {
    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be read may hold every other value: never write over it.
        if (purpose == LoadFor::change)
            throw std::runtime_error(file.errorString().toStdString());
        AppLogger::error(QStringLiteral("Secure storage file unreadable; reading it as empty"), kTag,
                         {.errorText = file.errorString()});
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Valid JSON whose top level is not an object, such as an array, is turned down too. This
    // holds for both purposes, so the next write replaces such a file with one holding only its
    // own key.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // The content may hold secrets: only the parser's own message is logged.
        AppLogger::error(QStringLiteral("Secure storage file is corrupt; reading it as empty"), kTag,
                         {.errorText = parseError.errorString()});
        return {};
    }
    QMap<QString, QString> values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries that are not strings are skipped, and the next change drops them from the file:
        // {"a":"x","b":5} loads as a alone.
        if (it.value().isString())
            values.insert(it.key(), it.value().toString());
    }
    return values;
}

void SecureStorageFallbackFile::store(const QMap<QString, QString>& values) const {
    // The folder comes first because QSaveFile creates its temporary file beside the target.
    AppPaths::ensurePrivateDir(QFileInfo(m_filePath).absolutePath());
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // Owner-only before any content is written, and again on the final file below.
    file.setPermissions(kOwnerOnly);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // Only commit() renames the temporary file over the old one, so a failure up to here leaves
    // the old values in place. It also reports errors from the write above, whose result is
    // therefore not checked.
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    if (!QFile::setPermissions(m_filePath, kOwnerOnly))
        throw std::runtime_error("cannot restrict the file to its owner");
}

QCoro::Task<std::optional<QString>> SecureStorageFallbackFile::read(QString key) {
    const QMap<QString, QString> values = load(LoadFor::read);
    const auto it = values.constFind(key);
    // Only a missing key gives nullopt; a stored empty string comes back as a value.
    if (it == values.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<QStringList> SecureStorageFallbackFile::keys() {
    const QStringList held = load(LoadFor::read).keys();
    co_return held;
}

QCoro::Task<void> SecureStorageFallbackFile::write(QString key, QString value) {
    // Errors from both load() and store() are rethrown with the key and the cause, without the
    // value.
    try {
        QMap<QString, QString> values = load(LoadFor::change);
        values.insert(key, value);
        store(values);
    } catch (const std::exception& error) {
        throw SecureStorageException::writeFailed(key, QString::fromUtf8(error.what()),
                                                  std::current_exception());
    }
    co_return;
}

QCoro::Task<void> SecureStorageFallbackFile::remove(QString key) {
    try {
        QMap<QString, QString> values = load(LoadFor::change);
        // Removing an absent key succeeds without rewriting the file, or creating one where none
        // exists.
        if (!values.contains(key))
            co_return;
        values.remove(key);
        store(values);
    } catch (const std::exception& error) {
        throw SecureStorageException::deleteFailed(key, QString::fromUtf8(error.what()),
                                                   std::current_exception());
    }
}

} // namespace qm
