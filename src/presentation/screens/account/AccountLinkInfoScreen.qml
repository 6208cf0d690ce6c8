import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "/profile/account-link": what merging with the other account does, then Cancel or Continue.
Page {
    id: page
    objectName: "accountLinkInfoScreen"

    required property AccountMergeViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }
    header: AppBar {
        title: L10n.catalog.accountLinkInfoTitle
        scrolledUnder: true
        backVisible: AppShell.router !== null && AppShell.router.canPop()
        backAction: () => page.viewModel.cancel()
    }

    component InfoRow: RowLayout {
        property string iconName
        property string text
        property bool warning: false
        Layout.fillWidth: true
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignTop
            name: parent.iconName
            size: 22
            color: parent.warning ? Theme.scheme.error : Theme.scheme.primary
        }
        Label {
            Layout.fillWidth: true
            text: parent.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.type.bodyLarge.font.pixelSize
            font.family: Theme.type.bodyLarge.font.family
            font.weight: parent.warning ? Font.DemiBold : Font.Normal
            color: parent.warning ? Theme.scheme.error : Theme.scheme.onSurface
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: Math.min(scroll.availableWidth - 2 * Theme.pageMargin, Theme.readableWidth)
                x: (scroll.availableWidth - width) / 2
                spacing: 20
                Item { Layout.preferredHeight: 4 }
                Label {
                    objectName: "mergeIntro"
                    Layout.fillWidth: true
                    text: L10n.catalog.format("accountLinkInfoIntro", [page.viewModel.providerLabel])
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.titleMedium.font
                    color: Theme.scheme.onSurface
                }
                InfoRow { iconName: "link"; text: L10n.catalog.accountLinkInfoPointOneAccount }
                InfoRow { iconName: "workspaces"; text: L10n.catalog.accountLinkInfoPointWorkspace }
                InfoRow { iconName: "lock"; text: L10n.catalog.accountLinkInfoPointPrivateLinks }
                InfoRow { iconName: "groups"; text: L10n.catalog.accountLinkInfoPointTeams }
                InfoRow { iconName: "person_remove"; text: L10n.catalog.accountLinkInfoPointAccountDeleted; warning: true }
                InfoRow { iconName: "warning_amber"; text: L10n.catalog.accountLinkInfoPointIrreversible; warning: true }
                InfoRow {
                    iconName: "logout"
                    text: L10n.catalog.format("accountLinkInfoPointSignOutSignIn", [page.viewModel.providerLabel])
                }
                Item { Layout.preferredHeight: 8 }
            }
        }
        AppDivider { Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.readableWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: Theme.pageMargin
            spacing: 12
            AppButton {
                objectName: "mergeCancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                flat: true
                enabled: !page.viewModel.starting
                text: L10n.catalog.teamSettingsDissolveProgressCancel
                onClicked: page.viewModel.cancel()
            }
            AppElevatedButton {
                objectName: "mergeContinueButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                enabled: !page.viewModel.starting
                text: page.viewModel.starting ? "" : L10n.catalog.workspaceJoinTeamContinue
                onClicked: page.viewModel.continueMerge()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: page.viewModel.starting
                    running: visible
                }
            }
        }
    }
}
