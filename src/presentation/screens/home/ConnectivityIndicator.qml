import QtQuick
import QtQuick.Controls
import Quillmere

// A small dot: online in the success colour, offline in the muted slate; offline until a value is known.
Rectangle {
    id: dot
    objectName: "connectivityIndicator"

    property bool online: false

    width: 8
    height: 8
    radius: 4
    color: online ? Theme.appColors.success : Theme.appColors.inactive
    Accessible.role: Accessible.Indicator
    Accessible.name: online ? L10n.catalog.settingsAppModeOnline : L10n.catalog.settingsAppModeOffline
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: Accessible.name
}
