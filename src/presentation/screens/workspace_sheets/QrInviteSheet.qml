import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A team invite link as a QR code, with the team's name and a hint; as high as its content. Nothing for a
// guest.
TeamBottomSheet {
    id: sheet
    objectName: "qrInviteSheet"

    property string link
    property string teamName
    property bool guest: false

    topPadding: 20

    contentItem: ColumnLayout {
        spacing: 12
        visible: !sheet.guest

        TeamFlowAppBar {
            Layout.fillWidth: true
            title: L10n.catalog.qrInviteTitle
            hasBackAction: true
            onBackRequested: sheet.close()
        }
        AppDivider { Layout.fillWidth: true }

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.preferredWidth: TeamFlowStyle.qrBoxSize
            Layout.preferredHeight: TeamFlowStyle.qrBoxSize
            radius: TeamFlowStyle.tileRadius
            // Always dark modules on a light box: many scanners cannot read a light code on a dark page.
            color: Theme.lightScheme.surface
            border.width: Theme.dark ? 0 : 1
            border.color: Theme.scheme.outlineVariant
            QrCode {
                objectName: "qrCode"
                anchors.centerIn: parent
                width: TeamFlowStyle.qrSize + 2 * TeamFlowStyle.qrMargin
                height: width
                margin: TeamFlowStyle.qrMargin
                text: sheet.link
                foreground: Theme.lightScheme.onSurface
                background: Theme.lightScheme.surface
                Accessible.role: Accessible.Graphic
                Accessible.name: L10n.catalog.qrInviteTitle
            }
        }
        Text {
            objectName: "qrTeamName"
            Layout.fillWidth: true
            text: sheet.teamName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.serifFamily
            font.pixelSize: TeamFlowStyle.teamNameSize
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
        }
        Text {
            Layout.fillWidth: true
            text: L10n.catalog.qrInviteScanHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily
            font.pixelSize: TeamFlowStyle.hintSize
            color: Theme.appColors.mutedText
        }
    }
}
