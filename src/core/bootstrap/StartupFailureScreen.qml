import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts

// Shown when a start-up step the application cannot run without has failed. It keeps the toolkit's baseline
// Material look on purpose: the application's own theme may be what failed. The colours are set outright,
// because Material colours set on an ancestor (the root view's theme) would otherwise be inherited.
Page {
    id: screen

    property string heading
    property string body
    property string errorText
    property string retryLabel
    readonly property color errorColor: "#B3261E"
    signal retryRequested()

    Material.theme: Material.Light
    Material.background: "#FFFBFE"
    Material.foreground: "#1C1B1F"
    Material.primary: "#6750A4"
    Material.accent: "#6750A4"

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroller.availableWidth
            implicitHeight: column.implicitHeight + 48
            height: Math.max(implicitHeight, scroller.availableHeight)

            ColumnLayout {
                id: column
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                spacing: 16

                IconImage {
                    objectName: "failureIcon"
                    Layout.alignment: Qt.AlignHCenter
                    source: "qrc:/qt/qml/Quillmere/assets/icons/error.svg"
                    sourceSize: Qt.size(56, 56)
                    color: screen.errorColor
                }
                Label {
                    objectName: "failureTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: screen.heading
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "failureBody"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: screen.body
                    font.pixelSize: 15
                }
                TextEdit {
                    objectName: "failureError"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    text: screen.errorText
                    color: screen.errorColor
                    selectionColor: screen.Material.accentColor
                    font.pixelSize: 13
                    font.family: "monospace"
                }
                Button {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    highlighted: true
                    font.capitalization: Font.MixedCase
                    text: screen.retryLabel
                    onClicked: screen.retryRequested()
                }
            }
        }
    }
}
