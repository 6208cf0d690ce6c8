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
