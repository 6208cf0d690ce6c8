import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The end of the settings list: sharing the application, its version with the release notes, the build
// environment and the backend with its version.
ColumnLayout {
    id: section
    objectName: "aboutSettingsSection"
    required property var viewModel

    spacing: 4

    BusyIndicator {
        objectName: "aboutLoading"
        Layout.alignment: Qt.AlignHCenter
        visible: section.viewModel.aboutState === "loading"
        running: visible
    }

    SettingsAboutRow {
        objectName: "aboutErrorRow"
        Layout.fillWidth: true
        visible: section.viewModel.aboutState === "failed"
        glyph: "error_outline"
        iconColor: Theme.scheme.error
        title: L10n.catalog.appTitle
        subtitle: section.viewModel.aboutErrorText
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: section.viewModel.aboutState === "ready"
        spacing: 4

        AppElevatedButton {
            id: shareButton
            objectName: "shareAppButton"
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.maximumWidth: section.width - 32
            contentItem: RowLayout {
                spacing: 8
                Icon { name: "share"; size: 18; color: shareButton.style.foreground }
                Label {
                    Layout.fillWidth: true
                    text: L10n.catalog.settingsShareApp
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.labelLarge.font
                    color: shareButton.style.foreground
                }
            }
            onClicked: {
                const corner = shareButton.mapToItem(null, 0, 0)
                section.viewModel.shareApp(Qt.rect(corner.x, corner.y, shareButton.width, shareButton.height))
            }
        }

        SettingsAboutRow {
            objectName: "versionRow"
            Layout.fillWidth: true
            glyph: "info_outline"
            title: L10n.catalog.appTitle
            subtitle: section.viewModel.versionText
            trailingIcon: "open_in_new"
            trailingLabel: L10n.catalog.homeUpdateBannerReleaseNotes
            onClicked: section.viewModel.openReleaseNotes()
        }
        SettingsAboutRow {
            objectName: "environmentRow"
            Layout.fillWidth: true
            glyph: "devices"
            title: L10n.catalog.settingsAppEnvironment
            subtitle: section.viewModel.environmentLabel
            subtitleColor: section.viewModel.isProduction ? Theme.scheme.primary : Theme.scheme.tertiary
        }
        SettingsAboutRow {
            objectName: "backendRow"
            Layout.fillWidth: true
            glyph: section.viewModel.backendReachable ? "cloud_done" : "cloud_off"
            iconColor: section.viewModel.backendReachable ? Theme.scheme.primary : Theme.scheme.outline
            title: L10n.catalog.devDiagFilterBackend
            subtitle: section.viewModel.apiBaseAddress
            subtitleMono: true
            secondLine: section.viewModel.backendVersionText
            secondLineColor: section.viewModel.backendVersionKnown ? Theme.scheme.primary : Theme.scheme.outline
            trailingIcon: section.viewModel.backendReachable ? "refresh" : ""
            trailingLabel: L10n.catalog.settingsRefreshBackendVersionTooltip
            onTrailingClicked: section.viewModel.refreshBackendVersion()
        }
    }
}
