import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The first page until the library's home screen takes the "/" route.
Page {
    id: page
    objectName: "startPage"

    background: Rectangle { color: Theme.scheme.surface }

    header: ToolBar {
        implicitHeight: 64
        background: Rectangle {
            color: Theme.scheme.surface
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.scheme.outlineVariant
            }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            Label {
                text: AppShell.appName
                font: Theme.type.titleLarge.font
                color: Theme.scheme.onSurface
                Layout.fillWidth: true
            }
            Label {
                text: AppShell.environmentLabel
                font: Theme.type.labelMedium.font
                color: Theme.appColors.chipText
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                background: Rectangle { color: Theme.appColors.chipBackground; radius: 8 }
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: AppShell.appName
            font: Theme.type.headlineMedium.font
            color: Theme.scheme.onSurface
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 48
            Layout.preferredHeight: 4
            radius: 2
            color: Theme.scheme.primary
        }
    }
}
