import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The notice of a newer version: title, version with release notes, the update action (when there is an
// address) and a dismiss button. Takes no space when hidden.
Rectangle {
    id: banner
    objectName: "appUpdateBanner"

    property bool shown: false
    property string latestVersion
    property bool updateAvailable: false

    signal updateRequested()
    signal releaseNotesRequested()
    signal dismissRequested()

    visible: shown
    implicitHeight: shown ? layout.implicitHeight + 2 * Theme.gap : 0
    color: Theme.scheme.primaryContainer
    radius: Theme.gridUnit * 3

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: Theme.gap
        spacing: Theme.gap

        Icon {
            Layout.alignment: Qt.AlignTop
            name: "system_update"
            size: 24
            color: Theme.scheme.onPrimaryContainer
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: L10n.catalog.homeUpdateBannerTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.titleSmall.font
                color: Theme.scheme.onPrimaryContainer
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.gridUnit * 2
                Text {
                    objectName: "updateVersion"
                    text: banner.latestVersion
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall.font
                    color: Theme.scheme.onPrimaryContainer
                    height: notes.height
                    verticalAlignment: Text.AlignVCenter
                }
                AppButton {
                    id: notes
                    objectName: "updateReleaseNotes"
                    flat: true
                    padding: 2
                    topInset: 0
                    bottomInset: 0
                    implicitHeight: 28
                    text: L10n.catalog.homeUpdateBannerReleaseNotes
                    onClicked: banner.releaseNotesRequested()
                }
            }
        }
        AppButton {
            objectName: "updateAction"
            visible: banner.updateAvailable
            flat: true
            text: L10n.catalog.homeUpdateBannerCta
            onClicked: banner.updateRequested()
        }
        HomeIconButton {
            objectName: "updateDismiss"
            iconName: "close"
            label: L10n.catalog.homeUpdateBannerDismiss
            onClicked: banner.dismissRequested()
        }
    }
}
