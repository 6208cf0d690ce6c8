/*
 * Keeps one catalogue object for the current locale and replaces it whole when the locale changes.
 * C++ reads it through current() and QML through catalogObject(), so both see the swap at once.
 */
#include "l10n/l10n.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_catalog.h"
#include "core/utils/qml_factory_singleton.h"

#include <QJSEngine>
#include <QLocale>

namespace qm {

L10n::L10n(const QLocale& initialLocale, QObject* parent)
    : QObject(parent), catalog_(new L10nCatalog(lookupAppLocalizations(initialLocale), this)) {}

L10n::~L10n() = default;

L10n& L10n::instance() {
    // Lives for the whole process, like the QML engine's singletons that point at it.
    static L10n* const holder = new L10n(QLocale(QLocale::English));
    return *holder;
}

QM_QML_FACTORY_SINGLETON(L10n);

L10n* L10n::create(QQmlEngine* /*qmlEngine*/, QJSEngine* /*jsEngine*/) {
    L10n* holder = &instance();
    // Without this the engine would own the object and delete it on shutdown, though the static
    // pointer still refers to it.
    QJSEngine::setObjectOwnership(holder, QJSEngine::CppOwnership);
    return holder;
}

const AppLocalizations& L10n::current() const {
    return catalog_->messages();
}

QString L10n::localeName() const {
    return current().localeName();
}

QObject* L10n::catalogObject() const {
    return catalog_;
}

void L10n::setLocale(const QLocale& locale) {
    const AppLocalizationsDelegate& delegate = AppLocalizations::delegate();
    std::unique_ptr<AppLocalizations> loaded = delegate.load(locale);
    // Resolved names are compared, so a different QLocale with the same catalogue causes no
    // signal.
    if (loaded->localeName() == localeName())
        return;
    L10nCatalog* previous = catalog_;
    catalog_ = new L10nCatalog(std::move(loaded), this);
    // The new catalogue must already be in place, because directly connected bindings read it
    // during the signal.
    Q_EMIT catalogChanged();
    // Bindings may still hold the old object until they re-evaluate.
    previous->deleteLater();
}

QString L10n::text(const QString& key) const {
    return current().text(key);
}

std::function<QString()> catalogueMessage(QString (AppLocalizations::*message)() const) {
    // Captures only the member pointer; a captured catalogue would dangle after setLocale.
    return [message] { return (L10n::instance().current().*message)(); };
}

} // namespace qm
