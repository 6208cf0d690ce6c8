import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The page of an invite link: who invites the user to which team, with Accept and Decline. A link that asks
// to join at once only brings the Accept button into focus: joining always takes the user's press. A guest
// is asked to sign in first; a preview that failed can be loaded again.
Page {
    id: page
    objectName: "inviteAcceptanceScreen"

    required property InviteAcceptanceViewModel viewModel
    readonly property InviteAcceptanceViewModel vm: viewModel

    background: Rectangle { color: Theme.scheme.surface }

    // A link opened from outside is the only page on the stack: the back arrow goes home.
    header: TeamFlowAppBar {
        objectName: "inviteAppBar"
        title: ""
        hasBackAction: true
        onBackRequested: page.vm.goHome()
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: Theme.pageMargin

        BusyIndicator {
            objectName: "inviteSpinner"
            anchors.centerIn: parent
            visible: !page.vm.guest && page.vm.loading
            running: visible
        }

        // The guest: why there is nothing to accept yet, and the way to sign in.
        ColumnLayout {
            objectName: "inviteGuest"
            anchors.centerIn: parent
            width: Math.min(parent.width, TeamFlowStyle.formWidth)
            visible: page.vm.guest
            spacing: 16
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: TeamFlowStyle.badgeSize
                Layout.preferredHeight: TeamFlowStyle.badgeSize
                radius: TeamFlowStyle.badgeRadius
                color: Theme.scheme.primaryContainer
                LucideIcon {
                    anchors.centerIn: parent
                    iconName: "users"
                    size: TeamFlowStyle.badgeIconSize
                    color: Theme.scheme.primary
                }
            }
            Text {
                objectName: "inviteGuestText"
                Layout.fillWidth: true
                text: L10n.catalog.inviteAcceptSignInRequired
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
            }
            TeamPrimaryButton {
                objectName: "inviteSignInButton"
                Layout.fillWidth: true
                text: L10n.catalog.inviteAcceptSignInButton
                enabled: !page.vm.busy
                onClicked: page.vm.signIn()
            }
            TeamOutlinedButton {
                Layout.fillWidth: true
                text: L10n.catalog.inviteDeclineButton
                onClicked: page.vm.decline()
            }
        }

        // The preview could not be read.
        ColumnLayout {
            objectName: "inviteFailure"
            anchors.centerIn: parent
            width: Math.min(parent.width, TeamFlowStyle.formWidth)
            visible: !page.vm.guest && !page.vm.loading && page.vm.loadFailed
            spacing: 16
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "error_outline"
                size: TeamFlowStyle.badgeIconSize
                color: Theme.scheme.error
            }
            Text {
                objectName: "inviteFailureText"
                Layout.fillWidth: true
                text: L10n.catalog.inviteAcceptLoadFailed
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                TeamOutlinedButton {
                    objectName: "inviteFailureDeclineButton"
                    text: L10n.catalog.inviteDeclineButton
                    onClicked: page.vm.decline()
                }
                TeamPrimaryButton {
                    objectName: "inviteRetryButton"
                    text: L10n.catalog.inviteAcceptRetryButton
                    enabled: !page.vm.loading
                    onClicked: page.vm.retry()
                }
            }
        }

        // The preview.
        ColumnLayout {
            objectName: "invitePreview"
            anchors.centerIn: parent
            width: Math.min(parent.width, TeamFlowStyle.formWidth)
            visible: !page.vm.guest && !page.vm.loading && page.vm.hasPreview
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: TeamFlowStyle.badgeSize
                Layout.preferredHeight: TeamFlowStyle.badgeSize
                radius: TeamFlowStyle.badgeRadius
                color: Theme.scheme.primaryContainer
                LucideIcon {
                    anchors.centerIn: parent
                    iconName: "users"
                    size: TeamFlowStyle.badgeIconSize
                    color: Theme.scheme.primary
                }
            }
            Text {
                objectName: "inviteHeading"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: page.vm.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.serifFamily
                font.pixelSize: Theme.type.headlineSmall.font.pixelSize
                font.weight: Font.Medium
                color: Theme.scheme.onSurface
            }
            Text {
                objectName: "inviteDescription"
                Layout.fillWidth: true
                text: page.vm.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodyMedium.font
                color: Theme.appColors.mutedText
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: pill.implicitWidth + 24
                implicitHeight: pill.implicitHeight + 10
                radius: TeamFlowStyle.pillRadius
                color: Theme.scheme.surfaceContainerHigh
                RowLayout {
                    id: pill
                    anchors.centerIn: parent
                    spacing: 6
                    LucideIcon { iconName: "users"; size: 16; color: Theme.appColors.mutedText }
                    Text {
                        objectName: "inviteMembers"
                        text: page.vm.membersText
                        textFormat: Text.PlainText
                        font: Theme.type.labelMedium.font
                        color: Theme.appColors.mutedText
                    }
                }
            }
            Text {
                objectName: "inviteFull"
                Layout.fillWidth: true
                visible: page.vm.full
                text: L10n.catalog.inviteAcceptFull
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.labelLarge.font
                color: Theme.scheme.error
            }
            TeamPrimaryButton {
                id: acceptButton
                objectName: "acceptButton"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: L10n.catalog.inviteAcceptButton
                busy: page.vm.accepting
                enabled: page.vm.canAccept && !page.vm.busy
                onClicked: page.vm.accept()
            }
            TeamOutlinedButton {
                objectName: "declineButton"
                Layout.fillWidth: true
                text: L10n.catalog.inviteDeclineButton
                onClicked: page.vm.decline()
            }
        }
    }

    // "?auto=1" brings the Accept button into focus once the preview is shown; it never presses it.
    Connections {
        target: page.vm
        function onChanged() { page.focusAcceptIfAsked() }
    }
    function focusAcceptIfAsked() {
        if (page.vm.autoJoinRequested && page.vm.hasPreview && acceptButton.enabled && !acceptButton.activeFocus)
            acceptButton.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onCompleted: focusAcceptIfAsked()
}
