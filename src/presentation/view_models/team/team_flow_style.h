/*
 * Holds fixed numbers as a QML singleton, each a member exposed through a constant property.
 * Constant properties have no change signal, so bindings would not follow a value altered at run
 * time; set the sizes here only. Some values depend on each other and should be changed together.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The sizes of the team and workspace screens in one place (QML reads TeamFlowStyle.*): badges, tiles,
// buttons, the QR box and the text sizes of the team flow's headings and hints.
class TeamFlowStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int badgeSize MEMBER badgeSize CONSTANT)
    Q_PROPERTY(int badgeRadius MEMBER badgeRadius CONSTANT)
    Q_PROPERTY(int badgeIconSize MEMBER badgeIconSize CONSTANT)
    Q_PROPERTY(int tileRadius MEMBER tileRadius CONSTANT)
    Q_PROPERTY(int pillRadius MEMBER pillRadius CONSTANT)
    Q_PROPERTY(int buttonHeight MEMBER buttonHeight CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(int headingSize MEMBER headingSize CONSTANT)
    Q_PROPERTY(int teamNameSize MEMBER teamNameSize CONSTANT)
    Q_PROPERTY(int hintSize MEMBER hintSize CONSTANT)
    Q_PROPERTY(int qrBoxSize MEMBER qrBoxSize CONSTANT)
    Q_PROPERTY(int qrSize MEMBER qrSize CONSTANT)
    Q_PROPERTY(int qrMargin MEMBER qrMargin CONSTANT)
    Q_PROPERTY(int formWidth MEMBER formWidth CONSTANT)
    Q_PROPERTY(int sheetWidth MEMBER sheetWidth CONSTANT)
    Q_PROPERTY(int entriesColumn MEMBER entriesColumn CONSTANT)
    Q_PROPERTY(int membersColumn MEMBER membersColumn CONSTANT)
    Q_PROPERTY(int rowHeight MEMBER rowHeight CONSTANT)
public:
    using QObject::QObject;

    int badgeSize = 72;
    int badgeRadius = 20;
    // Centred in the badge, the icon leaves (72 - 32) / 2 = 20 on each side.
    int badgeIconSize = 32;
    int tileRadius = 12;
    int pillRadius = 14;
    int buttonHeight = 48;
    // Half of buttonHeight, which gives fully round ends; a new height needs a new radius.
    int buttonRadius = 24;
    int headingSize = 18;
    int teamNameSize = 17;
    int hintSize = 13;
    int qrBoxSize = 220;
    // Leaves 10 on each side when centred in the 220 box.
    int qrSize = 200;
    // Taken from both sides of the code: 200 - 2 * 8 = 184 remain for the modules.
    int qrMargin = 8;
    int formWidth = 560;
    int sheetWidth = 720;
    int entriesColumn = 64;
    int membersColumn = 72;
    int rowHeight = 52;
};

} // namespace qm
