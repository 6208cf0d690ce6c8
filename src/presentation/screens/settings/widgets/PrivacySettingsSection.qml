import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// How shared, private and AI-processed items are handled: an explanation and the switches. Shows nothing
// while the user settings are not loaded.
ColumnLayout {
    id: section
    objectName: "privacySettingsSection"
    required property var viewModel

    visible: viewModel.privacyVisible
    spacing: 0

    SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionData }
    ExpandableInfoBox {
        objectName: "dataHandlingInfo"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        title: L10n.catalog.settingsDataHandlingInfoTitle
        body: L10n.catalog.settingsDataHandlingInfoBody
    }
    SettingsSwitchTile {
        objectName: "aiProcessingSwitch"
        Layout.fillWidth: true
        title: L10n.catalog.settingsAiProcessingTitle
        value: section.viewModel.aiProcessingOn
        changeHandler: on => section.viewModel.setAiProcessing(on)
    }
    SettingsSwitchTile {
        objectName: "processPrivateSwitch"
        Layout.fillWidth: true
        title: L10n.catalog.settingsAllowAiOnPrivateItems
        value: section.viewModel.processPrivateEnabled
        changeHandler: section.viewModel.processPrivateToggleable ? (on => section.viewModel.setProcessPrivate(on))
                                                                   : null
    }
    SettingsSwitchTile {
        objectName: "newLinksPrivateSwitch"
        Layout.fillWidth: true
        title: L10n.catalog.settingsNewLinksStartPrivate
        value: section.viewModel.defaultLinksPrivate
        changeHandler: on => section.viewModel.setDefaultLinksPrivate(on)
    }
    SettingsSwitchTile {
        objectName: "newFilesPrivateSwitch"
        Layout.fillWidth: true
        title: L10n.catalog.settingsNewFilesStartPrivate
        value: section.viewModel.defaultFilesPrivate
        changeHandler: on => section.viewModel.setDefaultFilesPrivate(on)
    }
    SettingsSwitchTile {
        objectName: "autoSyncSwitch"
        Layout.fillWidth: true
        title: L10n.catalog.settingsAutoSyncTitle
        value: section.viewModel.autoSyncEnabled
        changeHandler: on => section.viewModel.setAutoSync(on)
    }
    Text {
        objectName: "autoSyncHelp"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 8
        text: L10n.catalog.settingsAutoSyncHelp
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.scheme.onSurfaceVariant
    }
}
