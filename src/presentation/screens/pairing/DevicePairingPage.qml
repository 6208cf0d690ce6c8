import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Pairs this device: the session id and, once the keypad appears, the nine-digit code from the other device.
Page {
    id: page
    objectName: "devicePairingPage"

    required property DevicePairingViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }

    header: AppBar {
        title: L10n.catalog.devicePairingTitle
        backVisible: true
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 2 * Theme.pageMargin, 480)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            spacing: 16

            Text {
                Layout.fillWidth: true
                text: L10n.catalog.devicePairingSessionHint
                wrapMode: Text.Wrap
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
            }

            AppTextField {
                id: session
                objectName: "pairingSessionField"
                Layout.fillWidth: true
                label: L10n.catalog.devicePairingSessionIdLabel
                text: page.viewModel.sessionId
                font.family: Theme.monoFamily
                onTextEdited: page.viewModel.sessionId = text
                Keys.onReturnPressed: page.viewModel.submit()
                Keys.onEnterPressed: page.viewModel.submit()
            }

            BusyIndicator {
                objectName: "pairingWaiting"
                Layout.alignment: Qt.AlignHCenter
                visible: !page.viewModel.ready
                running: visible
            }
            // Why nothing can be typed yet.
            Text {
                objectName: "pairingWaitingHint"
                visible: !page.viewModel.ready
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: L10n.catalog.devicePairingWaitHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurfaceVariant
            }

            Text {
                objectName: "pairingCode"
                visible: page.viewModel.ready
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.type.headlineMedium.font.pixelSize * 1.5
                horizontalAlignment: Text.AlignHCenter
                text: page.viewModel.groupedCode
                textFormat: Text.PlainText
                font.family: Theme.monoFamily
                font.pixelSize: Theme.type.headlineMedium.font.pixelSize
                font.letterSpacing: 2
                color: Theme.scheme.onSurface
            }

            PairingKeypad {
                visible: page.viewModel.ready
                Layout.alignment: Qt.AlignHCenter
                enabled: page.viewModel.keypadEnabled
                onDigitPressed: digit => page.viewModel.enterDigit(digit)
            }

            RowLayout {
                visible: page.viewModel.ready
                Layout.fillWidth: true
                spacing: 12
                AppButton {
                    objectName: "pairingBackspace"
                    flat: true
                    text: "\u232b"
                    font.pixelSize: Theme.type.titleLarge.font.pixelSize
                    enabled: page.viewModel.canRemoveDigit
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.catalog.devicePairingRemoveDigit
                    Accessible.name: L10n.catalog.devicePairingRemoveDigit
                    onClicked: page.viewModel.removeDigit()
                }
                Item { Layout.fillWidth: true }
                AppElevatedButton {
                    objectName: "pairingVerify"
                    enabled: page.viewModel.canVerify
                    text: page.viewModel.busy ? "" : L10n.catalog.devicePairingVerify
                    onClicked: page.viewModel.submit()
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        visible: page.viewModel.busy
                        running: visible
                    }
                }
            }
        }
    }

    // Digits typed on the keyboard count like the keypad's.
    focus: true
    Keys.onPressed: event => {
        if (!page.viewModel.ready || session.activeFocus)
            return
        if (event.key >= Qt.Key_1 && event.key <= Qt.Key_9) {
            page.viewModel.enterDigit(event.key - Qt.Key_0)
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            page.viewModel.removeDigit()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            page.viewModel.submit()
            event.accepted = true
        }
    }
}
