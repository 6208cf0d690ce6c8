#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qm {

// A configuration that cannot be used (no environment at all); shown on the start-up failure screen as is.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The flavour's environment: one process-wide key-value store of texts, filled once per start-up run from the
// ".env.develop" asset or from the build-time define table.
class AppEnvironment {
public:
    static AppEnvironment& instance();

    // Parses dotenv text ("KEY=value" lines, "#" comments, optional "export " and surrounding quotes).
    static QHash<QString, QString> parse(const QString& text);

    // Empties the store, then fills it from `text`; throws ConfigurationError when the text holds no entry.
    void load(const QString& text);
    void clear();

    // Sets these keys over the loaded values and remembers them as given from outside the build (a develop
    // build's backend addresses and keys from the process environment), so that the built-in AppFlavor values
    // take them too. Throws std::logic_error before load(); load() and clear() forget them.
    void applyOverrides(const QHash<QString, QString>& values);

    bool isLoaded() const { return m_loaded; }
    // The value of `key`, or nothing when absent. Throws std::logic_error before load().
    std::optional<QString> find(const QString& key) const;
    QHash<QString, QString> values() const { return m_values; }
    // The value given over the built-in one for `key`, or nothing; nothing before load().
    std::optional<QString> overrideOf(const QString& key) const;

private:
    QHash<QString, QString> m_values;
    QHash<QString, QString> m_overrides;
    bool m_loaded = false;
};

} // namespace qm
