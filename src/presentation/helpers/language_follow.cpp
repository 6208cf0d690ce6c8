/*
 * Ties a callback to the L10n singleton's catalogue-change signal, with `context` as the
 * connection's receiver.
 */
#include "presentation/helpers/language_follow.h"

#include "l10n/l10n.h"

#include <QObject>

namespace qm {

QMetaObject::Connection followLanguage(QObject* context, std::function<void()> reword) {
    return QObject::connect(&L10n::instance(), &L10n::catalogChanged, context, std::move(reword));
}

} // namespace qm
