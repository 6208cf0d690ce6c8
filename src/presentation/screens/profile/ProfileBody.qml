import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The profile of a signed-in user: who they are (with renaming), the sign-in methods, storage, sync and
// processing figures, export and import, the active team, deletion and the support identifiers.
ScrollView {
    id: body
    objectName: "profileBody"

    property ProfileViewModel viewModel
    readonly property real columnWidth: Math.min(availableWidth - 2 * Theme.pageMargin, Theme.readableWidth)

    contentWidth: availableWidth
    clip: true

    function openDeleteDialog() { deleteDialog.open() }

    ColumnLayout {
        id: column
        width: body.columnWidth
        x: (body.availableWidth - width) / 2
        spacing: 8

        Item { Layout.preferredHeight: 16 }

        // Header: avatar, name (or its editor) and e-mail.
        ProfileAvatar {
            objectName: "profileAvatar"
            Layout.alignment: Qt.AlignHCenter
            source: body.viewModel.avatarUrl
            initials: body.viewModel.initials
        }
        Row {
            objectName: "profileNameRow"
            Layout.alignment: Qt.AlignHCenter
            visible: !body.viewModel.editing
            spacing: 4
            Label {
                objectName: "profileName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, column.width - 48)
                text: body.viewModel.shownName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.titleLarge.font
                color: Theme.scheme.onSurface
            }
            ToolButton {
                objectName: "profileEditName"
                enabled: !body.viewModel.signingOut
                contentItem: Icon { name: "edit"; size: 18 }
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.profileEditNameTooltip
                onClicked: {
                    body.viewModel.startEditing()
                    nameField.text = body.viewModel.nameDraft
                    nameField.forceActiveFocus()
                    nameField.selectAll()
                }
            }
        }
        Control {
            objectName: "profileNameEditor"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(column.width, 420)
            visible: body.viewModel.editing
            padding: 4
            leftPadding: 12
            background: Rectangle {
                color: Theme.input.fillColor
                radius: Theme.input.radius
                border.color: nameField.activeFocus ? Theme.scheme.primary : Theme.scheme.outline
                border.width: nameField.activeFocus ? 2 : 1
            }
            contentItem: RowLayout {
                spacing: 8
                Icon { name: "person"; size: 20 }
                TextField {
                    id: nameField
                    objectName: "profileNameField"
                    Layout.fillWidth: true
                    maximumLength: body.viewModel.nameMaxLength
                    enabled: !body.viewModel.saving
                    background: null
                    font: Theme.type.bodyLarge.font
                    color: Theme.scheme.onSurface
                    onAccepted: body.viewModel.saveDisplayName(text)
                    Keys.onEscapePressed: body.viewModel.cancelEditing()
                }
                BusyIndicator { visible: body.viewModel.saving; running: visible; implicitWidth: 24; implicitHeight: 24 }
                ToolButton {
                    objectName: "profileSaveName"
                    visible: !body.viewModel.saving
                    contentItem: Icon { name: "check"; size: 20; color: Theme.scheme.primary }
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.catalog.profileSaveNameTooltip
                    onClicked: body.viewModel.saveDisplayName(nameField.text)
                }
                ToolButton {
                    objectName: "profileCancelName"
                    visible: !body.viewModel.saving
                    contentItem: Icon { name: "close"; size: 20 }
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.catalog.teamSettingsDissolveProgressCancel
                    onClicked: body.viewModel.cancelEditing()
                }
            }
        }
        Label {
            objectName: "profileEmail"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            visible: body.viewModel.email.length > 0
            text: body.viewModel.email
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }

        ProfileSectionHeading { text: L10n.catalog.profileSignInMethodsSection }
        LinkedMethodsCard {
            Layout.fillWidth: true
            // Its buttons sign out or sign in again: not while a sign-out runs.
            enabled: !body.viewModel.signingOut
            viewModel: body.viewModel.logins
        }

        StorageUsageBar {
            Layout.fillWidth: true
            Layout.topMargin: 16
            viewModel: body.viewModel.syncStorage
        }
        ProfileSectionHeading {
            objectName: "syncSectionHeading"
            // Reading the catalogue makes a change of language word the title again.
            text: (L10n.catalog, body.viewModel.syncStorage.sectionTitle(column.width))
        }
        SyncStatusCard { Layout.fillWidth: true; viewModel: body.viewModel.syncStorage }
        LinkProcessingStatsSection {
            Layout.fillWidth: true
            visible: body.viewModel.stats !== null
            viewModel: body.viewModel.stats
        }

        AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }
        ProfileNavTile {
            objectName: "exportImportEntry"
            Layout.fillWidth: true
            iconName: "import_export"
            text: L10n.catalog.linksExportImportOpenButton
            subtitle: L10n.catalog.linksExportImportOpenSubtitle
            onClicked: body.viewModel.openExportImport()
        }
        DesktopProxySettings {
            objectName: "proxySettingsBlock"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: body.viewModel.proxySettings !== null
            viewModel: body.viewModel.proxySettings
        }
        ProfileNavTile {
            objectName: "teamEntry"
            Layout.fillWidth: true
            visible: body.viewModel.teamEntryVisible
            iconName: "groups"
            text: L10n.catalog.workspaceManageTeam
            subtitle: body.viewModel.teamLabel
            onClicked: body.viewModel.openTeamSettings()
        }
        AppDivider { Layout.fillWidth: true; visible: body.viewModel.teamEntryVisible }
        AppDivider { Layout.fillWidth: true }
        ProfileNavTile {
            objectName: "signOutEntry"
            Layout.fillWidth: true
            iconName: "logout"
            chevron: false
            // While the sign-out waits for the server the row says so and takes no second press.
            text: body.viewModel.signingOut ? L10n.catalog.profileSigningOut : L10n.catalog.profileSignOut
            busy: body.viewModel.signingOut
            enabled: !body.viewModel.deleting && !body.viewModel.signingOut
            onClicked: body.viewModel.signOut()
        }
        ProfileNavTile {
            objectName: "deleteAccountEntry"
            Layout.fillWidth: true
            iconName: "delete_forever"
            tint: Theme.scheme.error
            chevron: false
            text: L10n.catalog.profileDeleteAccount
            subtitle: L10n.catalog.profileDeleteAccountSubtitle
            enabled: !body.viewModel.deleting && !body.viewModel.signingOut
            onClicked: deleteDialog.open()
        }
        SupportIdsSection { Layout.fillWidth: true; viewModel: body.viewModel }
        Item { Layout.preferredHeight: 24 }
    }

    DeleteAccountAgreeDialog {
        id: deleteDialog
        viewModel: body.viewModel
        onResolved: confirmed => { if (confirmed) body.viewModel.deleteAccount() }
    }
}
