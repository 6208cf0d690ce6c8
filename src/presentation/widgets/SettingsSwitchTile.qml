import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An on/off row: the title, then the state label ("On"/"Off") and the switch. Tapping the row calls
// `changeHandler` with the negated value, moving the switch calls it with the switch's new value. The row shows
// `value` as given: after a toggle the switch is bound to it again, so a change the owner does not store
// never shows. Without `changeHandler` the row is disabled.
AbstractButton {
    id: tile
    objectName: "settingsSwitchTile"

    property string title
    property bool value: false
    // A function taking the new value, or null.
    property var changeHandler: null
    readonly property bool interactive: typeof changeHandler === "function"
    readonly property string stateLabel: value ? L10n.catalog.common_on : L10n.catalog.common_off

    enabled: interactive
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(56, content.implicitHeight + 16)
    implicitWidth: content.implicitWidth + 32
    leftPadding: 16
    rightPadding: 16

    Accessible.role: Accessible.CheckBox
    Accessible.name: title + ", " + stateLabel
    Accessible.checkable: true
    Accessible.checked: value

    function deliver(newValue) {
        if (tile.interactive)
            tile.changeHandler(newValue)
    }

    onClicked: deliver(!value)

    contentItem: RowLayout {
        id: content
        spacing: 12
        Text {
            objectName: "switchTileTitle"
            Layout.fillWidth: true
            text: tile.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurface
            opacity: tile.enabled ? 1 : 0.38
            Accessible.ignored: true
        }
        Text {
            objectName: "switchTileState"
            text: tile.stateLabel
            textFormat: Text.PlainText
            font: Theme.type.labelLarge.font
            color: Theme.scheme.onSurfaceVariant
            opacity: tile.enabled ? 1 : 0.38
            Accessible.ignored: true
        }
        AppSwitch {
            id: toggle
            objectName: "switchTileSwitch"
            checked: tile.value
            enabled: tile.interactive
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            onToggled: {
                const chosen = checked
                // Back to the owner's value: only a stored change may move the switch for good.
                checked = Qt.binding(() => tile.value)
                tile.deliver(chosen)
            }
        }
    }

    background: Rectangle {
        color: Theme.scheme.onSurface
        opacity: tile.pressed ? 0.10 : tile.hovered ? 0.05 : 0
        border.width: tile.visualFocus ? 2 : 0
        border.color: Theme.scheme.primary
    }
}
