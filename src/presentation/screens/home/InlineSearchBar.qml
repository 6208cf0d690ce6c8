import QtQuick
import QtQuick.Controls
import Quillmere

// The search field under the app bar: it grows open from the top and fades in while `open`. At most 200
// characters; a clear button while it holds text. Every edit calls edited(text); Escape asks to close it.
Item {
    id: bar
    objectName: "inlineSearchBar"

    property bool open: false
    property string text
    readonly property alias field: field

    signal edited(string text)
    // Escape in the field: the search closes.
    signal closeRequested()

    function focusField() { field.forceActiveFocus() }

    clip: true
    implicitHeight: open ? content.implicitHeight : 0
    opacity: open ? 1 : 0
    visible: implicitHeight > 0 || heightAnimation.running
    Behavior on implicitHeight { NumberAnimation { id: heightAnimation; duration: Theme.animationMs; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: Theme.animationMs; easing.type: Easing.InCubic } }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: 56

        TextField {
            id: field
            objectName: "homeSearchField"
            anchors.fill: parent
            anchors.leftMargin: Theme.pageMargin - Theme.gridUnit
            anchors.rightMargin: Theme.pageMargin - Theme.gridUnit
            anchors.topMargin: Theme.gridUnit
            anchors.bottomMargin: Theme.gridUnit * 2
            maximumLength: 200
            placeholderText: L10n.catalog.homeSearchHint
            leftPadding: 40
            rightPadding: clearButton.visible ? 44 : 12
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurface
            placeholderTextColor: Theme.scheme.onSurfaceVariant
            selectByMouse: true
            text: bar.text
            onTextEdited: bar.edited(text)
            Keys.onEscapePressed: bar.closeRequested()
            background: Rectangle {
                radius: height / 2
                color: Theme.scheme.surfaceContainerHigh
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.scheme.primary : Theme.scheme.outlineVariant
            }
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
            }
            AbstractButton {
                id: clearButton
                objectName: "homeSearchClear"
                visible: field.text.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: L10n.catalog.clearSearchTooltip
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.clearSearchTooltip
                contentItem: Icon { name: "close"; size: 20 }
                onClicked: {
                    field.clear()
                    bar.edited("")
                    field.forceActiveFocus()
                }
            }
        }
    }
}
