import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Read aloud: the engine, the speed, the language and the device voice, and a test sentence.
ColumnLayout {
    id: section
    objectName: "ttsSettingsSection"
    required property var viewModel

    spacing: 8

    SettingsSectionHeader { Layout.fillWidth: true; title: L10n.catalog.settingsSectionReadAloud }

    SegmentedControl {
        objectName: "ttsEngineControl"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        segments: [{ value: "device", label: L10n.catalog.ttsModeDevice },
                   { value: "cloud", label: L10n.catalog.ttsModeCloud }]
        selectedValue: section.viewModel.engine
        onChosen: value => section.viewModel.chooseEngine(value)
    }

    TtsRow {
        objectName: "ttsSpeedRow"
        title: L10n.catalog.ttsSpeed
        labels: section.viewModel.speedLabels
        currentIndex: section.viewModel.speedIndex
        onActivated: index => section.viewModel.chooseSpeed(index)
    }
    TtsRow {
        objectName: "ttsLanguageRow"
        title: L10n.catalog.settingsLanguage
        labels: section.viewModel.languageLabels
        currentIndex: section.viewModel.languageIndex
        placeholder: section.viewModel.languagePlaceholder
        enabled: section.viewModel.languageEnabled
        onActivated: index => section.viewModel.chooseLanguage(index)
    }
    TtsRow {
        objectName: "ttsVoiceRow"
        visible: section.viewModel.engine === "device"
        title: L10n.catalog.ttsVoice
        labels: section.viewModel.voiceLabels
        currentIndex: section.viewModel.voiceIndex
        onActivated: index => section.viewModel.chooseVoice(index)
    }

    TonalButton {
        objectName: "ttsTestButton"
        iconName: "record_voice_over"
        Layout.leftMargin: 16
        text: L10n.catalog.ttsTest
        onClicked: section.viewModel.testVoice()
    }

    component TtsRow: RowLayout {
        id: ttsRow
        property string title
        property var labels: []
        property int currentIndex: 0
        property string placeholder
        signal activated(int index)
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: ttsRow.title
            textFormat: Text.PlainText
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurface
            elide: Text.ElideRight
            opacity: ttsRow.enabled ? 1 : 0.38
        }
        SettingsComboBox {
            Layout.preferredWidth: 260
            model: ttsRow.labels
            selectedIndex: ttsRow.currentIndex
            placeholder: ttsRow.placeholder
            onActivated: index => ttsRow.activated(index)
            Accessible.name: ttsRow.title
        }
    }
}
