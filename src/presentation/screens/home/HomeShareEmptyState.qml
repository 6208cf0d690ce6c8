import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The onboarding panel shown instead of an empty list: the ways into the library on this desktop (a drop
// onto the window, a link file opened with the program, a second start with an address, the clipboard
// offer), for the guest a note that the library stays on the device without an account, the help link and
// "Or paste a link". Centred, scrollable, kept narrow on wide windows.
Flickable {
    id: panel
    objectName: "homeShareEmptyState"

    // The account line speaks to the guest alone: a signed-in user has an account and may share a team.
    property bool guest: false

    signal pasteRequested()
    signal helpRequested()

    contentHeight: Math.max(column.implicitHeight + 2 * Theme.pageMargin, height + 1)
    boundsBehavior: Flickable.DragAndOvershootBounds
    clip: true

    ColumnLayout {
        id: column
        width: Math.min(panel.width - 2 * Theme.pageMargin, 480)
        x: (panel.width - width) / 2
        y: Math.max(Theme.pageMargin, (panel.height - implicitHeight) / 2)
        spacing: Theme.gap

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72
            height: 72
            radius: 20
            color: Theme.scheme.primaryContainer
            Accessible.role: Accessible.Graphic
            Accessible.name: L10n.catalog.homeShareFtueTitle
            Icon {
                anchors.centerIn: parent
                name: "ios_share"
                size: 40
                color: Theme.scheme.onPrimaryContainer
            }
        }
        Text {
            objectName: "ftueTitle"
            Layout.fillWidth: true
            text: L10n.catalog.homeShareFtueTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.serifFamily
            font.pixelSize: Theme.type.headlineSmall.font.pixelSize
            color: Theme.scheme.onSurface
        }
        Text {
            Layout.fillWidth: true
            text: L10n.catalog.homeShareFtueSubtitleDesktop
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }

        Repeater {
            // The model holds no text: a model that changed with the language would rebuild the rows under
            // the column layout, which can then lay out rows already deleted when the new words move it
            // before it has polished. The rows word their texts themselves.
            model: [
                { number: 1, icon: "file_download" },
                { number: 2, icon: "link" },
                { number: 3, icon: "open_in_new" },
                { number: 4, icon: "content_paste" }
            ]
            // Placed by anchors rather than a row layout: the text's width is known before it wraps, so
            // each row is as tall as its text and the number and icon sit centred beside it.
            delegate: Item {
                required property var modelData
                Layout.fillWidth: true
                implicitHeight: Math.max(28, stepText.implicitHeight)
                Rectangle {
                    id: stepNumber
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: Theme.scheme.primary
                    Text {
                        anchors.centerIn: parent
                        text: String(modelData.number)
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge.font
                        color: Theme.scheme.onPrimary
                    }
                }
                Text {
                    id: stepText
                    objectName: "ftueStep" + modelData.number
                    anchors.left: stepNumber.right
                    anchors.leftMargin: Theme.gap
                    anchors.right: stepIcon.left
                    anchors.rightMargin: Theme.gap
                    anchors.verticalCenter: parent.verticalCenter
                    text: [L10n.catalog.homeShareFtueStepDrop, L10n.catalog.homeShareFtueStepLinkFile,
                           L10n.catalog.homeShareFtueStepSecondStart,
                           L10n.catalog.homeShareFtueStepClipboard][modelData.number - 1]
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.bodyMedium.font
                    color: Theme.scheme.onSurface
                }
                Icon {
                    id: stepIcon
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: modelData.icon
                    size: 22
                    color: Theme.scheme.onSurfaceVariant
                }
            }
        }

        Item {
            objectName: "ftueTrust"
            visible: panel.guest
            Layout.fillWidth: true
            implicitHeight: Math.max(16, trustText.implicitHeight)
            Icon {
                id: trustIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: "lock_outline"
                size: 16
                color: Theme.scheme.onSurfaceVariant
            }
            Text {
                id: trustText
                anchors.left: trustIcon.right
                anchors.leftMargin: Theme.gridUnit * 2
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.catalog.homeShareFtueTrust
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
        }
        AppButton {
            id: helpButton
            objectName: "ftueHelp"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            flat: true
            text: L10n.catalog.homeShareFtueHelpDesktop
            Accessible.name: text
            // Long translations wrap onto a second line instead of being cut.
            contentItem: Text {
                objectName: "ftueHelpText"
                text: helpButton.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: Theme.type.labelLarge.font
                color: Theme.scheme.primary
            }
            onClicked: panel.helpRequested()
        }
        AppButton {
            objectName: "ftuePaste"
            Layout.fillWidth: true
            text: L10n.catalog.homeShareFtuePasteUrl
            onClicked: panel.pasteRequested()
        }
    }
}
