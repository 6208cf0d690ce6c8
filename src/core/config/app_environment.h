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

    bool isLoaded() const { return m_loaded; }
    // The value of `key`, or nothing when absent. Throws std::logic_error before load().
    std::optional<QString> find(const QString& key) const;
    QHash<QString, QString> values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
    bool m_loaded = false;
};

} // namespace qm
