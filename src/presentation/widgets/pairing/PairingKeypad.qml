import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The digits 1 to 9 of a pairing code in three rows (1 2 3, 4 5 6, 7 8 9; no 0). While enabled a press
// emits digitPressed with the digit as a number; while not (`enabled` false), every key is disabled.
GridLayout {
    id: keypad
    objectName: "pairingKeypad"

    signal digitPressed(int digit)

    columns: 3
    rowSpacing: 12
    columnSpacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: L10n.catalog.devicePairingKeypadLabel

    Repeater {
        model: 9
        delegate: TonalButton {
            required property int index
            readonly property int digit: index + 1
            objectName: "pairingKey" + digit
            text: String(digit)
            font: Theme.type.titleLarge.font
            Layout.preferredWidth: 64
            Layout.preferredHeight: 56
            implicitWidth: 64
            implicitHeight: 56
            onClicked: keypad.digitPressed(digit)
        }
    }
}
