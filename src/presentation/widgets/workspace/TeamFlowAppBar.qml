import QtQuick
import QtQuick.Controls
import Quillmere

// The compact bar of the team flow: a back button, the title centred in the display serif, and a 44 px slot
// for a trailing element. Without a back handler (`hasBackAction` false) the back button asks the page stack
// to close the current page, which it may refuse.
Item {
    id: bar
    objectName: "teamFlowAppBar"

    property string title
    property Item trailing: null
    property bool hasBackAction: false
    signal backRequested()
    // Emitted when no back action is given: the owner's stack pops when it can.
    signal popRequested()

    implicitHeight: 48
    implicitWidth: 320

    ToolButton {
        id: back
        objectName: "teamFlowBack"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 44
        implicitHeight: 44
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: L10n.catalog.navigationBack
        Accessible.name: L10n.catalog.navigationBack
        contentItem: LucideIcon { iconName: "arrow-left"; size: 22; color: Theme.scheme.onSurface }
        onClicked: {
            if (bar.hasBackAction) {
                bar.backRequested()
                return
            }
            const view = bar.StackView.view
            if (view && view.depth > 1)
                view.pop()
            else
                bar.popRequested()
        }
    }

    Text {
        objectName: "teamFlowTitle"
        anchors.left: back.right
        anchors.right: slot.left
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.serifFamily
        font.pixelSize: Theme.type.titleLarge.font.pixelSize + 2
        font.weight: Font.Medium
        color: Theme.scheme.onSurface
    }

    Item {
        id: slot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        data: bar.trailing ? [bar.trailing] : []
    }
}
