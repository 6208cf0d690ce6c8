/*
 * Turns dotenv text into a hash and keeps it as the settings store of the whole process. load()
 * has to come first: find() and applyOverrides() throw without it, while overrideOf() just answers
 * nothing. An override is written to both hashes, so find() returns it like a loaded value and
 * overrideOf() can still tell that it was given from outside.
 */
#include "core/config/app_environment.h"

#include <QStringList>

namespace qm {

AppEnvironment& AppEnvironment::instance() {
    static AppEnvironment env;
    return env;
}

QHash<QString, QString> AppEnvironment::parse(const QString& text) {
    QHash<QString, QString> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        // Splits at the first "=", so later ones stay in the value: A=b=c gives the key A and the
        // value b=c. The test below drops a line without "=" (-1) and one that starts with it (0).
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The size test keeps a single quote character from counting as both its own opening and
        // closing quote.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        if (!key.isEmpty())
            out.insert(key, value);
    }
    return out;
}

void AppEnvironment::load(const QString& text) {
    clear();
    // The store is already cleared here, so a text without entries leaves it empty and not loaded.
    QHash<QString, QString> parsed = parse(text);
    if (parsed.isEmpty())
        throw ConfigurationError("The environment text holds no entries.");
    m_values = std::move(parsed);
    m_loaded = true;
}

void AppEnvironment::clear() {
    m_values.clear();
    m_overrides.clear();
    m_loaded = false;
}

void AppEnvironment::applyOverrides(const QHash<QString, QString>& values) {
    if (!m_loaded)
        throw std::logic_error("The environment was overridden before it was loaded");
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        m_values.insert(it.key(), it.value());
        m_overrides.insert(it.key(), it.value());
    }
}

std::optional<QString> AppEnvironment::overrideOf(const QString& key) const {
    const auto it = m_overrides.constFind(key);
    if (!m_loaded || it == m_overrides.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> AppEnvironment::find(const QString& key) const {
    if (!m_loaded)
        throw std::logic_error("The environment was read before it was loaded");
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace qm
