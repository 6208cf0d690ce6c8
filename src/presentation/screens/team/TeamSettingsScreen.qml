import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The management page of one team: members for everyone; invites, removal and dissolving for owners; leave
// (members) or delete (owners). A guest sees an empty page.
Page {
    id: page
    objectName: "teamSettingsScreen"

    required property TeamSettingsViewModel viewModel
    readonly property TeamSettingsViewModel vm: viewModel

    background: Rectangle { color: Theme.scheme.surface }

    Connections {
        target: page.vm
        function onQrInviteRequested(link, teamName) { TeamSheets.openQrInvite(link, teamName) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !page.vm.guest

        TeamFlowAppBar {
            Layout.fillWidth: true
            title: page.vm.workspaceName
            hasBackAction: true
            onBackRequested: if (AppShell.router) AppShell.router.pop()
        }
        AppDivider { Layout.fillWidth: true }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                id: content
                width: Math.min(scroller.availableWidth - 2 * Theme.pageMargin, Theme.readableWidth)
                x: (scroller.availableWidth - width) / 2
                spacing: 4

                Item { Layout.preferredHeight: 8 }

                BusyIndicator {
                    objectName: "membersSpinner"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.vm.membersLoading
                    running: visible
                }
                WorkspaceSectionHeader {
                    objectName: "membersHeader"
                    Layout.fillWidth: true
                    visible: page.vm.membersReady
                    title: page.vm.membersHeader
                }
                Repeater {
                    objectName: "memberRows"
                    model: page.vm.membersReady ? page.vm.members : null
                    delegate: MemberRow {
                        required property string userId
                        required property string role
                        required property string displayName
                        required email
                        Layout.fillWidth: true
                        // Reading the catalogue makes a change of language word the labels again.
                        label: (L10n.catalog, page.vm.rowLabel(displayName, email, userId))
                        initialsName: page.vm.initialsName(displayName, email)
                        roleLabel: (L10n.catalog, page.vm.roleLabel(role))
                        // Re-read when the owner flag changes.
                        removable: page.vm.isOwner && page.vm.canRemove(role)
                        removeTooltip: L10n.catalog.dialogRemove
                        onRemoveRequested: page.vm.removeMember(userId)
                    }
                }

                ColumnLayout {
                    objectName: "inviteSection"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    visible: page.vm.isOwner
                    spacing: 8

                    WorkspaceSectionHeader {
                        Layout.fillWidth: true
                        title: L10n.catalog.teamSettingsInvite
                    }
                    SettingsSwitchTile {
                        objectName: "inviteAsOwnerSwitch"
                        Layout.fillWidth: true
                        title: L10n.catalog.teamSettingsInviteAsOwner
                        value: page.vm.inviteAsOwner
                        // The role is settled while an invite is being made.
                        enabled: !page.vm.busy
                        changeHandler: function(value) { page.vm.inviteAsOwner = value }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        InviteChannelButton {
                            objectName: "qrChannel"
                            iconName: "qr-code"
                            text: L10n.catalog.teamSettingsQrCode
                            enabled: !page.vm.busy
                            onClicked: page.vm.openQr()
                        }
                        InviteChannelButton {
                            objectName: "emailChannel"
                            iconName: "mail"
                            text: L10n.catalog.teamSettingsEmail
                            enabled: !page.vm.busy
                            onClicked: page.vm.emailInvite()
                        }
                        InviteChannelButton {
                            id: shareChannel
                            objectName: "shareChannel"
                            iconName: "share-2"
                            text: L10n.catalog.teamSettingsShareLink
                            enabled: !page.vm.busy
                            onClicked: {
                                const origin = shareChannel.mapToItem(null, 0, 0)
                                page.vm.shareLink(Qt.rect(origin.x, origin.y, shareChannel.width, shareChannel.height))
                            }
                        }
                    }
                    Text {
                        objectName: "inviteMeta"
                        Layout.fillWidth: true
                        visible: page.vm.inviteMeta.length > 0
                        text: page.vm.inviteMeta
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.labelMedium.font
                        color: Theme.appColors.mutedText
                    }
                    RowLayout {
                        objectName: "inviteLinkRow"
                        Layout.fillWidth: true
                        visible: page.vm.inviteLink.length > 0
                        spacing: 8
                        TextEdit {
                            objectName: "inviteLinkText"
                            Layout.fillWidth: true
                            text: page.vm.inviteLink
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: Theme.monoFamily
                            font.pixelSize: Theme.type.bodySmall.font.pixelSize
                            color: Theme.scheme.onSurface
                            selectionColor: Theme.scheme.primary
                            selectedTextColor: Theme.scheme.onPrimary
                        }
                        AppButton {
                            objectName: "copyInviteLinkButton"
                            flat: true
                            text: L10n.catalog.teamSettingsCopyInviteLink
                            onClicked: page.vm.copyInviteLink()
                        }
                    }
                    ProgressBar {
                        objectName: "inviteLoading"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        visible: page.vm.inviteMeta.length === 0 && page.vm.inviteLoading
                        indeterminate: true
                    }
                }

                WorkspaceSectionHeader {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    title: L10n.catalog.teamSettingsDangerZone
                }
                TeamDangerButton {
                    objectName: "dissolveButton"
                    Layout.fillWidth: true
                    visible: page.vm.isOwner
                    iconName: "folder-input"
                    text: L10n.catalog.teamSettingsDissolveWorkspace
                    enabled: page.vm.online && !page.vm.busy
                    disabledHint: page.vm.online ? "" : L10n.catalog.teamSettingsDissolveOffline
                    onClicked: page.vm.dissolve()
                }
                Item { Layout.preferredHeight: 4; visible: page.vm.isOwner }
                TeamDangerButton {
                    objectName: "leaveOrDeleteButton"
                    Layout.fillWidth: true
                    iconName: page.vm.isOwner ? "trash-2" : "log-out"
                    text: page.vm.isOwner ? L10n.catalog.teamSettingsDeleteTeam : L10n.catalog.teamSettingsLeaveTeam
                    enabled: !page.vm.busy
                    onClicked: page.vm.leaveOrDelete()
                }
                Item { Layout.preferredHeight: 24 }
            }
        }
    }

    TeamDissolveProgressDialog {
        viewModel: page.vm
    }
}
