import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// How the application's traffic reaches the internet: directly, through the system proxy or through a
// custom HTTP proxy; every change is saved at once. The test asks the API's health endpoint through it.
ColumnLayout {
    id: block
    objectName: "desktopProxySettings"
    required property DesktopProxySettingsViewModel viewModel

    spacing: 8

    Label {
        Layout.fillWidth: true
        text: L10n.catalog.proxySectionTitle
        textFormat: Text.PlainText
        font: Theme.type.titleSmall.font
        color: Theme.scheme.primary
    }
    SettingsComboBox {
        objectName: "proxyModeBox"
        Layout.fillWidth: true
        model: block.viewModel.modeLabels
        selectedIndex: block.viewModel.modeIndex
        onActivated: index => block.viewModel.chooseMode(index)
        Accessible.name: L10n.catalog.proxySectionTitle
    }
    RowLayout {
        Layout.fillWidth: true
        visible: block.viewModel.custom
        spacing: 12
        // Both columns start at the top, so a message under one field never moves the other.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            AppTextField {
                objectName: "proxyHostField"
                Layout.fillWidth: true
                label: L10n.catalog.proxyHostLabel
                error: block.viewModel.hostError.length > 0
                Accessible.name: L10n.catalog.proxyHostLabel
                text: block.viewModel.hostText
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextEdited: block.viewModel.setHostText(text)
                // Return, Tab or a click elsewhere in the window finishes the edit. Qt also ends the editing
                // when the window loses the focus (the person looks something up elsewhere, half-way through
                // the address): that is a pause, and the focus comes back to the field with the window.
                onEditingFinished: if (Window.active) block.viewModel.finishHostEdit()
            }
            FieldError { objectName: "proxyHostError"; text: block.viewModel.hostError }
            Label {
                objectName: "proxyHostNotice"
                Layout.fillWidth: true
                visible: text.length > 0
                text: block.viewModel.hostNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
        }
        ColumnLayout {
            // A fixed column: the field inside fills it, and a layout that fills would trade width with the
            // address as it is typed.
            Layout.fillWidth: false
            Layout.preferredWidth: 120
            Layout.alignment: Qt.AlignTop
            spacing: 2
            AppTextField {
                objectName: "proxyPortField"
                Layout.fillWidth: true
                label: L10n.catalog.proxyPortLabel
                error: block.viewModel.portError.length > 0
                Accessible.name: L10n.catalog.proxyPortLabel
                text: block.viewModel.portText
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                onTextEdited: block.viewModel.setPortText(text)
            }
            FieldError { objectName: "proxyPortError"; text: block.viewModel.portError }
        }
    }
    Label {
        Layout.fillWidth: true
        text: L10n.catalog.proxyHint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.appColors.mutedText
    }
    TonalButton {
        objectName: "proxyTestButton"
        iconName: "network_check"
        text: block.viewModel.testing ? "\u2026" : L10n.catalog.proxyTestButton
        enabled: !block.viewModel.testing
        onClicked: block.viewModel.test()
    }
    Label {
        objectName: "proxyTestResult"
        Layout.fillWidth: true
        visible: text.length > 0
        text: block.viewModel.resultText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium.font
        color: block.viewModel.resultOk ? Theme.appColors.success : Theme.scheme.error
    }

    component FieldError: Label {
        Layout.fillWidth: true
        visible: text.length > 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.scheme.error
    }
}
