#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

class QLocale;
class QVariant;

namespace qm::l10n {

struct KeyTable;
struct LocaleTable;
struct MessageEntry;

// The engine behind the generated catalogue class: reads one locale's constant tables and joins messages.
// Typed access goes through the generated members; the key-based access here serves QML and generic callers.
class MessageCatalog {
public:
    virtual ~MessageCatalog();
    MessageCatalog(const MessageCatalog&) = delete;
    MessageCatalog& operator=(const MessageCatalog&) = delete;

    // "de", "en", … or "zh_HK".
    QString localeName() const;

    // The text of a plain message; a null string for an unknown key or a message that takes parameters.
    QString text(QStringView key) const;
    // A message by key with its arguments in the English parameter order (integers for integer parameters,
    // texts otherwise); nullopt for an unknown key or a wrong number of arguments.
    std::optional<QString> format(QStringView key, const QList<QVariant>& arguments) const;

    int keyCount() const;
    int keyIndex(QStringView key) const; // -1 when unknown
    QString keyAt(int index) const;
    int parameterCount(int index) const;
    bool parameterIsInt(int index, int parameter) const;
    bool isPlural(int index) const;

    // A locale as the unsupported-locale error names it: language, script and country joined by underscores,
    // leaving out what the language implies.
    static QString localeText(const QLocale& locale);

protected:
    MessageCatalog(const LocaleTable& table, const KeyTable& keys);

    QString plain(int index) const;
    QString join(int index, std::initializer_list<QString> arguments) const;
    QString joinPlural(int index, qint64 count, std::initializer_list<QString> arguments) const;

private:
    // The entry of a message, following the parent locale where this one leaves it out.
    const MessageEntry& entry(int index, const LocaleTable*& owner) const;
    // Joins a message; for a plural message `count` picks the form.
    QString compose(int index, qint64 count, const QString* arguments, qsizetype argumentCount) const;
    QString joinSegments(const LocaleTable& owner, int first, int count, const QString* arguments,
                         qsizetype argumentCount) const;

    const LocaleTable* table_;
    const KeyTable* keys_;
};

} // namespace qm::l10n
