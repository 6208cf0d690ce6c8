#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qmshots {

// One named state to render: a QML document whose root item fills the window (popups open themselves).
struct Scenario {
    QString name;
    QByteArray qml;
};

// The scenario table; screens add their states here.
const QList<Scenario>& scenarios();

} // namespace qmshots
