#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qm {

class AppEnvironment;

// The fourteen environment keys with the values built into the application library (CMake cache variables
// QM_ENV_<KEY>), in table order. Tests build their own tables.
class DefineTable {
public:
    using Entry = QPair<QString, QString>;

    DefineTable() = default;
    explicit DefineTable(QList<Entry> entries) : m_entries(std::move(entries)) {}

    static const DefineTable& builtIn();
    // The production flavour's bundle identifier, the scheme of its sign-in callback.
    static QString productionBundleIdentifier();
    // The production and integration hosts of the application's own API (crash-report trace targets).
    static QStringList traceHosts();

    const QList<Entry>& entries() const { return m_entries; }
    // The built-in value of `key`, empty when absent.
    QString value(const QString& key) const;
    // Whether the table builds the develop flavour (APP_ENV "develop", or empty, which defaults to it).
    bool isDevelopFlavour() const;
    // "KEY=value\n" for every entry whose value is not empty, in table order.
    QString toEnvText() const;

private:
    QList<Entry> m_entries;
};

// Fills the environment from the define table; throws ConfigurationError when the table has no non-empty
// value.
void bootstrapExtensionEnvFromDefines(const DefineTable& table, AppEnvironment& env);

} // namespace qm
