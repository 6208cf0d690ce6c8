import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The title bar of the settings pages: a back button, then the title.
ToolBar {
    id: bar

    property string title
    property bool scrolledUnder: false
    readonly property var style: Theme.appBar
    signal backRequested()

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
        anchors.leftMargin: 8
        anchors.rightMargin: 16
        spacing: 4
        ToolButton {
            objectName: "settingsBackButton"
            contentItem: Icon { name: "arrow_back"; size: 24; color: bar.style.titleColor }
            ToolTip.visible: hovered
            ToolTip.text: L10n.catalog.teamSettingsDissolveDoneClose
            Accessible.name: L10n.catalog.teamSettingsDissolveDoneClose
            onClicked: bar.backRequested()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            font: bar.style.titleFont
            color: bar.style.titleColor
            elide: Text.ElideRight
        }
    }
}
