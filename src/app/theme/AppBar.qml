import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The top bar of a page: the title at the start, the page's actions (the bar's children) at the end. Once the
// content is scrolled under it, the bar lifts off the page with a hairline.
ToolBar {
    id: bar

    property string title
    property bool scrolledUnder: false
    // A back arrow at the start; it leaves the page through the router unless `backAction` is given.
    property bool backVisible: false
    property var backAction: null
    default property alias actions: actionRow.data
    readonly property var style: Theme.appBar

    implicitHeight: 64

    background: Rectangle {
        color: bar.style.background
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.scheme.outlineVariant
            visible: bar.scrolledUnder
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        ToolButton {
            objectName: "appBarBack"
            visible: bar.backVisible
            Layout.leftMargin: -8
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: L10n.catalog.navigationBack
            Accessible.name: L10n.catalog.navigationBack
            contentItem: Icon { name: "arrow_back"; size: 24; color: bar.style.titleColor }
            onClicked: bar.backAction ? bar.backAction() : AppShell.router.pop()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            font: bar.style.titleFont
            color: bar.style.titleColor
            horizontalAlignment: bar.style.centerTitle ? Text.AlignHCenter : Text.AlignLeft
            elide: Text.ElideRight
        }
        RowLayout {
            id: actionRow
            spacing: 8
        }
    }
}
