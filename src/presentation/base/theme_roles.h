#pragma once

#include <QColor>
#include <QObject>

namespace qm {

// The colours of the application's theme that the screens' C++ side reads (QML reads the theme itself).
// The application's theme implements it; `changed` follows every change of its colours (light or dark).
class ThemeRoles : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ThemeRoles() override;

    // The outline colour of the current scheme.
    virtual QColor outline() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace qm
