import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The dense quick search of a filter section: a search icon, the hint, and a clear button while it holds
// text. `edited` reports every change.
TextField {
    id: field

    signal edited(string text)

    font: Theme.type.bodyMedium.font
    color: Theme.scheme.onSurface
    placeholderTextColor: Theme.scheme.onSurfaceVariant
    selectByMouse: true
    selectionColor: Theme.scheme.primary
    selectedTextColor: Theme.scheme.onPrimary
    leftPadding: 40
    rightPadding: 40
    topPadding: Theme.gridUnit * 2
    bottomPadding: Theme.gridUnit * 2
    implicitHeight: 40
    verticalAlignment: TextInput.AlignVCenter
    inputMethodHints: Qt.ImhNoPredictiveText
    Accessible.name: placeholderText

    onTextEdited: edited(text)

    background: Rectangle {
        radius: Theme.input.radius
        color: Theme.scheme.surfaceContainerHigh
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.scheme.primary
        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 20
        }
    }

    ToolButton {
        objectName: "quickSearchClear"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text.length > 0
        implicitWidth: 36
        implicitHeight: 36
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: L10n.catalog.clearSearchTooltip
        Accessible.name: L10n.catalog.clearSearchTooltip
        contentItem: Icon { name: "clear"; size: 18 }
        onClicked: {
            field.clear()
            field.edited("")
        }
    }
}
