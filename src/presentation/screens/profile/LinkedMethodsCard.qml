import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The card of sign-in methods: the sign-in buttons for a guest; for an account its Google and Apple logins
// with their sign-out buttons and the buttons that link (or merge) another login.
ColumnLayout {
    id: card
    objectName: "linkedMethodsCard"

    property LinkedMethodsViewModel viewModel

    spacing: 0

    BusyIndicator {
        objectName: "linkedMethodsLoading"
        Layout.alignment: Qt.AlignHCenter
        visible: card.viewModel.loading
        running: visible
    }

    RowLayout {
        objectName: "linkedMethodsError"
        Layout.fillWidth: true
        visible: card.viewModel.loadFailed
        spacing: 8
        Icon { name: "warning_amber"; size: 20; color: Theme.scheme.error }
        Label {
            Layout.fillWidth: true
            text: L10n.catalog.profileSignInMethodsLoadError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.scheme.error
        }
        AppButton {
            objectName: "linkedMethodsRetry"
            flat: true
            text: L10n.catalog.retryButton
            onClicked: card.viewModel.retry()
        }
    }

    Control {
        Layout.fillWidth: true
        visible: card.viewModel.guest || (!card.viewModel.loading && !card.viewModel.loadFailed)
        padding: 16
        background: Rectangle {
            color: Theme.card.color
            radius: Theme.card.radius
            border.color: Theme.card.borderColor
            border.width: Math.max(1, Theme.card.borderWidth)
        }
        contentItem: ColumnLayout {
            spacing: 12

            // The guest's sign-in.
            ProfileConnectButton {
                objectName: "guestGoogleButton"
                Layout.fillWidth: true
                visible: card.viewModel.guest
                provider: "google"
                text: L10n.catalog.profileSignInWithGoogle
                busy: card.viewModel.googleBusy
                onClicked: card.viewModel.signIn("google")
            }
            ProfileConnectButton {
                objectName: "guestAppleButton"
                Layout.fillWidth: true
                visible: card.viewModel.guest
                provider: "apple"
                text: L10n.catalog.profileSignInWithApple
                busy: card.viewModel.appleBusy
                onClicked: card.viewModel.signIn("apple")
            }
            // A browser tab closed without an answer never leaves the buttons waiting.
            AppButton {
                objectName: "guestCancelSignInButton"
                Layout.alignment: Qt.AlignHCenter
                visible: card.viewModel.guest && card.viewModel.signInWaiting
                flat: true
                text: L10n.catalog.teamSettingsDissolveProgressCancel
                onClicked: card.viewModel.cancelSignIn()
            }

            // The account's logins.
            ExpandableInfoBox {
                Layout.fillWidth: true
                visible: !card.viewModel.guest
                title: L10n.catalog.profileLinkAccountInfoTitle
                body: L10n.catalog.profileLinkAccountInfoBody
            }
            AppDivider { Layout.fillWidth: true; visible: !card.viewModel.guest }
            // Only the count is the model: the list is announced again when the language changes, and rows
            // rebuilt under the layout then could be laid out after they were deleted. Each row reads its own.
            Repeater {
                objectName: "identityRows"
                model: card.viewModel.guest ? 0 : card.viewModel.identities.length
                delegate: ProfileConnectButton {
                    required property int index
                    readonly property var modelData: card.viewModel.identities[index] || ({})
                    objectName: "identityButton_" + modelData.provider
                    Layout.fillWidth: true
                    visible: modelData.removable
                    provider: modelData.provider
                    text: modelData.label
                    email: modelData.email
                    destructive: true
                    onClicked: card.viewModel.signOutIdentity(index)
                }
            }
            // A login that can be neither signed out of nor removed here: shown, with no action.
            Repeater {
                objectName: "identityInfoRows"
                model: card.viewModel.guest ? 0 : card.viewModel.identities.length
                delegate: RowLayout {
                    required property int index
                    readonly property var modelData: card.viewModel.identities[index] || ({})
                    objectName: "identityInfo_" + modelData.provider
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: !modelData.removable
                    spacing: 12
                    Item {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        SignInGoogleMark { visible: modelData.provider === "google"; size: 20 }
                        SignInAppleMark { visible: modelData.provider === "apple"; size: 20; color: Theme.scheme.onSurface }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: modelData.label
                            textFormat: Text.PlainText
                            font: Theme.type.labelLarge.font
                            color: Theme.scheme.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: modelData.email.length > 0
                            text: modelData.email
                            textFormat: Text.PlainText
                            font: Theme.type.bodySmall.font
                            color: Theme.scheme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            ProfileConnectButton {
                objectName: "linkGoogleButton"
                Layout.fillWidth: true
                visible: card.viewModel.canLinkGoogle
                provider: "google"
                text: L10n.catalog.profileLinkMergeGoogle
                busy: card.viewModel.googleBusy
                onClicked: card.viewModel.link("google")
            }
            ProfileConnectButton {
                objectName: "linkAppleButton"
                Layout.fillWidth: true
                visible: card.viewModel.canLinkApple
                provider: "apple"
                text: L10n.catalog.profileLinkMergeApple
                busy: card.viewModel.appleBusy
                onClicked: card.viewModel.link("apple")
            }
        }
    }
}
