/*
 * Copies the parameterless messages of one locale into a property map for QML and leaves the
 * others to format().
 */
#include "l10n/l10n_catalog.h"

#include "l10n/app_localizations.h"

#include <QDebug>

namespace qm {

// Passing this to the base constructor registers the derived type, which makes format() callable
// from QML.
L10nCatalog::L10nCatalog(std::unique_ptr<AppLocalizations> messages, QObject* parent)
    : QQmlPropertyMap(this, parent), messages_(std::move(messages)) {
    QVariantHash plainTexts;
    for (int i = 0; i < messages_->keyCount(); ++i) {
        if (messages_->parameterCount(i) == 0) {
            const QString key = messages_->keyAt(i);
            plainTexts.insert(key, messages_->text(key));
        }
    }
    insert(plainTexts);
    // Freezing only stops new keys; writes to existing ones are turned away in updateValue.
    freeze();
}

L10nCatalog::~L10nCatalog() = default;

QString L10nCatalog::format(const QString& key, const QVariantList& arguments) const {
    if (std::optional<QString> text = messages_->format(key, arguments))
        return *text;
    qWarning().noquote() << "L10n: no message" << key << "taking" << arguments.size() << "argument(s)";
    return QString();
}

QVariant L10nCatalog::updateValue(const QString& key, const QVariant& /*input*/) {
    // Texts are constants: a write from QML keeps the stored text.
    return value(key);
}

} // namespace qm
