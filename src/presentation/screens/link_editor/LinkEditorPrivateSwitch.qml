import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The private switch: "Keep out of AI" in a team workspace, else "Private Link", with its explanation.
AbstractButton {
    id: row
    objectName: "privateSwitch"
    property bool team: false
    property bool value: false
    signal toggled(bool value)

    readonly property string titleText: team ? L10n.catalog.keepOutOfAiTitle : L10n.catalog.privateLinkTitle
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(56, content.implicitHeight + 16)
    leftPadding: 12
    rightPadding: 4
    Accessible.role: Accessible.CheckBox
    Accessible.name: titleText
    Accessible.checked: value
    onClicked: toggled(!value)

    background: Rectangle {
        radius: Theme.input.radius
        color: row.hovered ? Theme.scheme.surfaceContainerLow : "transparent"
    }
    contentItem: RowLayout {
        id: content
        spacing: 12
        Icon { name: row.team ? "smart_toy" : "lock_outline"; size: 20 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "privateSwitchTitle"
                Layout.fillWidth: true
                text: row.titleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.titleSmall.font
                color: Theme.scheme.onSurface
            }
            Text {
                Layout.fillWidth: true
                text: row.team ? L10n.catalog.keepOutOfAiHelper : L10n.catalog.privateLinkNoAiHelper
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.appColors.mutedText
            }
        }
        AppSwitch {
            objectName: "privateSwitchControl"
            checked: row.value
            onToggled: { row.toggled(checked); checked = Qt.binding(() => row.value) }
        }
    }
}
