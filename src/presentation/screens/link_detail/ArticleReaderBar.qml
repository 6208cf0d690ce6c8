import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The read-aloud bar over the bottom of a page: the title with the speed controls, then Stop, Pause,
// Continue and End read. While cloud audio is prepared, or after it failed, a cover with the notice and one
// button lies over the whole bar.
AnchoredPanel {
    id: bar
    objectName: "articleReaderBar"

    required property var reader

    component BarButton: AbstractButton {
        id: control
        property string iconName
        // Four equal buttons: the same preferred width for each, whatever its label.
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 52
        hoverEnabled: true
        // Reached by Tab only: a click leaves the keys with the page over which the bar lies.
        focusPolicy: Qt.TabFocus
        opacity: enabled ? 1 : 0.38
        Accessible.name: text
        background: Rectangle {
            radius: DetailStyle.boxRadius
            color: Theme.scheme.onSurface
            opacity: control.pressed ? 0.12 : control.hovered ? 0.06 : 0
        }
        contentItem: ColumnLayout {
            spacing: 2
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: control.iconName
                size: 22
                color: Theme.scheme.primary
            }
            Text {
                Layout.fillWidth: true
                text: control.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.type.labelSmall.font
                color: Theme.scheme.onSurface
            }
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "readerTitle"
                Layout.fillWidth: true
                text: bar.reader ? bar.reader.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleSmall.font
                color: Theme.scheme.onSurface
            }
            ToolButton {
                objectName: "slowerButton"
                focusPolicy: Qt.TabFocus
                enabled: bar.reader && bar.reader.canSlower
                opacity: enabled ? 1 : 0.38
                contentItem: Icon { name: "remove"; size: 20; color: Theme.scheme.onSurface }
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.articleReaderSlower
                Accessible.name: L10n.catalog.articleReaderSlower
                onClicked: bar.reader.slower()
            }
            Text {
                objectName: "speedLabel"
                Layout.preferredWidth: 52
                horizontalAlignment: Text.AlignHCenter
                text: bar.reader ? bar.reader.speedLabel : ""
                textFormat: Text.PlainText
                font: Theme.type.labelLarge.font
                color: Theme.scheme.onSurface
            }
            ToolButton {
                objectName: "fasterButton"
                focusPolicy: Qt.TabFocus
                enabled: bar.reader && bar.reader.canFaster
                opacity: enabled ? 1 : 0.38
                contentItem: Icon { name: "add"; size: 20; color: Theme.scheme.onSurface }
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.articleReaderFaster
                Accessible.name: L10n.catalog.articleReaderFaster
                onClicked: bar.reader.faster()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            BarButton {
                objectName: "stopButton"
                iconName: "stop"
                text: L10n.catalog.articleReaderStop
                onClicked: bar.reader.stop()
            }
            BarButton {
                objectName: "pauseButton"
                iconName: "pause"
                text: L10n.catalog.articleReaderPause
                enabled: bar.reader && bar.reader.canPause
                onClicked: bar.reader.pause()
            }
            BarButton {
                objectName: "continueButton"
                iconName: "play_arrow"
                text: L10n.catalog.articleReaderContinue
                enabled: bar.reader && bar.reader.canContinue
                onClicked: bar.reader.resume()
            }
            BarButton {
                objectName: "endReadButton"
                iconName: "done_all"
                text: L10n.catalog.articleReaderEndRead
                onClicked: bar.reader.endRead()
            }
        }
    }

    // The cover of the preparing and failed notices.
    Rectangle {
        objectName: "readerCover"
        readonly property bool preparing: bar.reader && bar.reader.notice === ArticleReaderViewModel.Preparing
        visible: bar.reader && bar.reader.notice !== ArticleReaderViewModel.None
        // Over the whole panel, outside the content whose size the panel follows.
        parent: bar
        anchors.fill: parent
        // Under the panel's top edge line, which stays visible.
        anchors.topMargin: 1
        color: Qt.rgba(Theme.anchoredPanelBackground.r, Theme.anchoredPanelBackground.g,
                       Theme.anchoredPanelBackground.b, DetailStyle.cover.a)
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 8
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                visible: parent.parent.preparing
                running: visible
                implicitWidth: 24
                implicitHeight: 24
            }
            Text {
                objectName: "readerNotice"
                Layout.fillWidth: true
                text: parent.parent.preparing ? L10n.catalog.articleReaderCloudPreparing
                                              : L10n.catalog.articleReaderCloudFailed
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurface
            }
            AppButton {
                objectName: "noticeButton"
                focusPolicy: Qt.TabFocus
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: parent.parent.preparing ? L10n.catalog.teamSettingsDissolveProgressCancel
                                              : L10n.catalog.teamSettingsDissolveDoneClose
                onClicked: bar.reader.closeNotice()
            }
        }
    }
}
