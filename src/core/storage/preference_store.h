#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace qm {

// The device's preference store: typed values under string keys that stay on this device.
// Reads answer std::nullopt for a missing key or a value of another type. Writes are kept in memory at once
// and reach disk on sync() or destruction.
class PreferenceStore {
public:
    virtual ~PreferenceStore();

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<int> getInt(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual bool containsKey(const QString& key) const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setInt(const QString& key, int value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Flushes pending writes; throws StorageException when the store cannot be written.
    virtual void sync() = 0;
};

// QSettings in the standard per-user location (or a given file, for tests and tools).
class SettingsPreferenceStore final : public PreferenceStore {
public:
    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString& filePath);
    ~SettingsPreferenceStore() override;

    std::optional<QString> getString(const QString& key) const override;
    std::optional<int> getInt(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    bool containsKey(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setInt(const QString& key, int value) override;
    void setBool(const QString& key, bool value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;
    void sync() override;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace qm
