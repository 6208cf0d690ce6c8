#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QLocale;
class QQmlEngine;

namespace qm {

class AppLocalizations;
class L10nCatalog;

// Holds the catalogue of the application's current locale. QML reads it as `L10n.catalog.<key>` and
// `L10n.catalog.format(key, [arguments])`; because `catalog` is replaced (and notified) when the locale
// changes, every binding that reads through it re-evaluates.
class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* catalog READ catalogObject NOTIFY catalogChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY catalogChanged)

public:
    // Not default-constructible on purpose: Qt 6.4 would then build its own QML singleton instead of
    // calling create().
    explicit L10n(const QLocale& initialLocale, QObject* parent = nullptr);
    ~L10n() override;

    // The process-wide holder that QML sees; English until the application frame sets its locale.
    static L10n& instance();
    static L10n* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    const AppLocalizations& current() const;
    QString localeName() const;
    QObject* catalogObject() const;

    // Loads the catalogue for a supported locale; nothing happens when it resolves to the current one.
    // Throws ProgrammingError for an unsupported locale.
    void setLocale(const QLocale& locale);

    // A plain message by key; a null string for an unknown key or one that takes parameters.
    QString text(const QString& key) const;

Q_SIGNALS:
    void catalogChanged();

private:
    L10nCatalog* catalog_ = nullptr;
};

// The way to word a plain message of the catalogue in whichever language is current when asked, for a
// failure or notice that may still be shown after the language changes.
std::function<QString()> catalogueMessage(QString (AppLocalizations::*message)() const);

} // namespace qm
