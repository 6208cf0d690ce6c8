import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "/account": the profile itself for a signed-in user; for a guest or nobody a small sign-in hub that still
// offers export and import and the proxy settings.
Page {
    id: page
    objectName: "accountHubScreen"

    required property ProfileViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }
    header: AppBar {
        title: L10n.catalog.accountHubTitle
        scrolledUnder: true
        backVisible: AppShell.router !== null && AppShell.router.canPop()
    }

    function openDiagnostics() { diagnostics.open() }
    function openDeleteDialog() { if (body.item) body.item.openDeleteDialog() }

    Loader {
        id: body
        anchors.fill: parent
        active: page.viewModel.signedIn
        sourceComponent: ProfileBody { viewModel: page.viewModel }
    }

    ScrollView {
        id: guest
        objectName: "accountHubGuest"
        anchors.fill: parent
        visible: !page.viewModel.signedIn
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: Math.min(guest.availableWidth - 2 * Theme.pageMargin, Theme.readableWidth)
            x: (guest.availableWidth - width) / 2
            spacing: 8

            Item { Layout.preferredHeight: 24 }
            Icon { Layout.alignment: Qt.AlignHCenter; name: "account_circle"; size: 64; color: Theme.scheme.primary }
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.accountHubGuestHeadline
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.headlineSmall.font
                color: Theme.scheme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.accountHubGuestBody
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurfaceVariant
            }
            ProfileSectionHeading { text: L10n.catalog.profileSignInMethodsSection }
            LinkedMethodsCard { Layout.fillWidth: true; viewModel: page.viewModel.logins }
            AppButton {
                objectName: "hubDiagnosticsButton"
                Layout.alignment: Qt.AlignHCenter
                visible: page.viewModel.diagnosticsAvailable
                onClicked: diagnostics.open()
                contentItem: RowLayout {
                    spacing: 8
                    Icon { name: "bug_report"; size: 18; color: Theme.scheme.primary }
                    Label {
                        text: L10n.catalog.signInDiagnosticsTitle
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge.font
                        color: Theme.scheme.primary
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: height / 2
                    color: Theme.scheme.surface
                    border.color: Theme.scheme.outline
                    border.width: 1
                }
                leftPadding: 20
                rightPadding: 20
            }
            AppDivider { Layout.fillWidth: true; Layout.topMargin: 8 }
            ProfileNavTile {
                objectName: "hubExportImportEntry"
                Layout.fillWidth: true
                iconName: "import_export"
                text: L10n.catalog.linksExportImportOpenButton
                subtitle: L10n.catalog.linksExportImportOpenSubtitle
                onClicked: page.viewModel.openExportImport()
            }
            DesktopProxySettings {
                objectName: "hubProxySettingsBlock"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: page.viewModel.proxySettings !== null
                viewModel: page.viewModel.proxySettings
            }
            Item { Layout.preferredHeight: 24 }
        }
    }

    SignInDiagnosticsSheet {
        id: diagnostics
        viewModel: page.viewModel
    }
}
