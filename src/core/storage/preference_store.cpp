/*
 * Keeps typed values in QSettings and puts strict types on top of its freely converting QVariants.
 * The setters store the value as given; the typed getters look at the type that comes back and
 * answer std::nullopt when it does not fit. A caller that must know its writes reached disk calls
 * sync(), which throws on failure.
 */
#include "core/storage/preference_store.h"

#include "core/errors/app_exception.h"

#include <QSettings>

namespace qm {

PreferenceStore::~PreferenceStore() = default;

// QSettings derives its location from the organisation and application names set on
// QCoreApplication, so these must be set before this runs.
SettingsPreferenceStore::SettingsPreferenceStore() : m_settings(std::make_unique<QSettings>()) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

// Reads check the stored type, so a key written as one type never reads as another. INI files give numbers and
// booleans back as text, which is accepted when it parses exactly.
std::optional<QString> SettingsPreferenceStore::getString(const QString& key) const {
    // A missing key gives an invalid QVariant, which fails the type check here and in the other
    // typed getters.
    const QVariant v = m_settings->value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<int> SettingsPreferenceStore::getInt(const QString& key) const {
    const QVariant v = m_settings->value(key);
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toInt();
    if (v.typeId() == QMetaType::QString) {
        // INI files read numbers back as text.
        bool ok = false;
        // "42" gives 42; "42x" and "3000000000", which is beyond a 32-bit int, do not parse and
        // end as std::nullopt.
        const int value = v.toString().toInt(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

std::optional<bool> SettingsPreferenceStore::getBool(const QString& key) const {
    const QVariant v = m_settings->value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Compared exactly, since QVariant's own conversion would turn a text such as "no" into
        // true. "1" and "TRUE" give std::nullopt.
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QStringList> SettingsPreferenceStore::getStringList(const QString& key) const {
    const QVariant v = m_settings->value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v.toList()) {
            // One item that is not text refuses the whole list instead of shortening it. An empty
            // QVariantList gives an empty list, not std::nullopt.
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            out << item.toString();
        }
        return out;
    }
    return std::nullopt;
}

bool SettingsPreferenceStore::containsKey(const QString& key) const { return m_settings->contains(key); }

void SettingsPreferenceStore::setString(const QString& key, const QString& value) { m_settings->setValue(key, value); }
void SettingsPreferenceStore::setInt(const QString& key, int value) { m_settings->setValue(key, value); }
void SettingsPreferenceStore::setBool(const QString& key, bool value) { m_settings->setValue(key, value); }
void SettingsPreferenceStore::setStringList(const QString& key, const QStringList& value) {
    m_settings->setValue(key, value);
}
// QSettings also removes the keys below this one: removing "a" removes "a/b" too.
void SettingsPreferenceStore::remove(const QString& key) { m_settings->remove(key); }

void SettingsPreferenceStore::sync() {
    m_settings->sync();
    // QSettings::sync() returns nothing, so its outcome has to be read from status().
    if (m_settings->status() != QSettings::NoError)
        throw StorageException(QStringLiteral("Failed to write preferences"));
}

} // namespace qm
