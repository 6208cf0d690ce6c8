#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The team and workspace screens name their icons by Lucide names; this fixed table maps each onto a glyph of
// the application's icon font. Names are exact and case-sensitive; any other name gives the empty circle.
class LucideIconTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static inline const QString fallbackGlyph = QStringLiteral("radio_button_unchecked");
    Q_INVOKABLE static QString resolve(const QString& name);
};

} // namespace qm
