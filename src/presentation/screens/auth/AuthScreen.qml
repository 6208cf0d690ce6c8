import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "/auth": sign in with Google or Apple, or go on as a guest. In a tall window the buttons sit in the lower
// part, below a flexible gap.
Page {
    id: page
    objectName: "authScreen"

    required property AuthViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }

    function openDiagnostics() { if (viewModel.diagnosticsAvailable) diagnostics.open() }

    ScrollView {
        id: scroll
        objectName: "authScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // What is scrolled out of the page is not drawn beside the window's notice.
        clip: true

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 2 * Theme.pageMargin, 440)
            x: (scroll.availableWidth - width) / 2
            // At least as high as the window.
            height: Math.max(implicitHeight, scroll.availableHeight)
            spacing: 12

            Item { Layout.preferredHeight: Theme.pageMargin * 2 }
            AuthHeader { Layout.fillWidth: true }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 32 }

            SocialSignInButton {
                objectName: "googleSignInButton"
                Layout.fillWidth: true
                provider: "google"
                text: L10n.catalog.authSignInWithGoogle
                busy: page.viewModel.googleBusy
                hasAction: !page.viewModel.googleBusy
                onClicked: page.viewModel.signInWithGoogle()
            }
            SocialSignInButton {
                objectName: "appleSignInButton"
                Layout.fillWidth: true
                provider: "apple"
                dark: true
                text: L10n.catalog.authSignInWithApple
                busy: page.viewModel.appleBusy
                hasAction: !page.viewModel.appleBusy
                onClicked: page.viewModel.signInWithApple()
            }
            // No browser could be opened: the address to open by hand while the sign-in waits for its callback.
            Pane {
                objectName: "browserUnavailableNotice"
                Layout.fillWidth: true
                visible: page.viewModel.signInAddress !== ""
                padding: 12
                background: Rectangle {
                    color: Theme.scheme.surfaceContainerLow
                    radius: Theme.card.radius
                    border.color: Theme.scheme.outlineVariant
                }
                contentItem: ColumnLayout {
                    spacing: 8
                    Label {
                        objectName: "signInNotice"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: page.viewModel.signInNotice
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium.font
                        color: Theme.scheme.error
                    }
                    Label {
                        objectName: "browserUnavailableText"
                        Layout.fillWidth: true
                        text: L10n.catalog.authBrowserUnavailable
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium.font
                        color: Theme.scheme.onSurface
                    }
                    TextEdit {
                        objectName: "signInAddress"
                        Layout.fillWidth: true
                        text: page.viewModel.signInAddress
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: Theme.monoFamily
                        font.pixelSize: Theme.type.bodySmall.font.pixelSize
                        color: Theme.scheme.onSurfaceVariant
                        selectionColor: Theme.scheme.primary
                        selectedTextColor: Theme.scheme.onPrimary
                    }
                    AppButton {
                        objectName: "copySignInAddressButton"
                        Layout.alignment: Qt.AlignRight
                        flat: true
                        text: L10n.catalog.authCopySignInAddress
                        onClicked: page.viewModel.copySignInAddress()
                    }
                }
            }
            AppButton {
                objectName: "cancelSignInButton"
                Layout.alignment: Qt.AlignHCenter
                visible: page.viewModel.canCancel
                flat: true
                text: L10n.catalog.teamSettingsDissolveProgressCancel
                onClicked: page.viewModel.cancelSignIn()
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 12
                AppDivider { Layout.fillWidth: true }
                Label {
                    text: L10n.catalog.authOrDivider
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium.font
                    color: Theme.scheme.onSurfaceVariant
                }
                AppDivider { Layout.fillWidth: true }
            }

            AppButton {
                objectName: "continueAsGuestButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                font.capitalization: Font.MixedCase
                text: L10n.catalog.authContinueAsGuest
                onClicked: page.viewModel.continueAsGuest()
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.catalog.authSignInOriginalMethodHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.authPrivacyNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
            // Only with a configured web site: never a dead button.
            RowLayout {
                objectName: "legalLinks"
                Layout.alignment: Qt.AlignHCenter
                visible: page.viewModel.legalLinksVisible
                spacing: 0
                AppButton {
                    objectName: "privacyPolicyButton"
                    flat: true
                    font.pixelSize: Theme.type.labelMedium.font.pixelSize
                    font.capitalization: Font.MixedCase
                    text: L10n.catalog.authPrivacyPolicy
                    onClicked: page.viewModel.openPrivacyPolicy()
                }
                Label { text: "\u00b7"; color: Theme.scheme.onSurfaceVariant }
                AppButton {
                    objectName: "termsButton"
                    flat: true
                    font.pixelSize: Theme.type.labelMedium.font.pixelSize
                    font.capitalization: Font.MixedCase
                    text: L10n.catalog.authTermsOfService
                    onClicked: page.viewModel.openTermsOfService()
                }
            }
            AppButton {
                objectName: "diagnosticsButton"
                Layout.alignment: Qt.AlignHCenter
                visible: page.viewModel.diagnosticsAvailable
                enabled: page.viewModel.canSignIn
                flat: true
                icon.name: ""
                text: L10n.catalog.signInDiagnosticsTitle
                onClicked: diagnostics.open()
                contentItem: RowLayout {
                    spacing: 8
                    Icon { name: "bug_report"; size: 18; color: Theme.scheme.primary; opacity: parent.parent.enabled ? 1 : 0.38 }
                    Label {
                        text: L10n.catalog.signInDiagnosticsTitle
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge.font
                        color: Theme.scheme.primary
                        opacity: parent.parent.enabled ? 1 : 0.38
                    }
                }
            }
            Item { Layout.preferredHeight: Theme.pageMargin }
        }
    }

    SignInDiagnosticsSheet {
        id: diagnostics
        viewModel: page.viewModel
    }
}
