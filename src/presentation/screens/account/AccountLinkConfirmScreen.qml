import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "/profile/account-link/confirm": waits for the merge, or says that it failed and why.
Page {
    id: page
    objectName: "accountLinkConfirmScreen"

    required property AccountMergeViewModel viewModel
    readonly property bool failed: viewModel.stage === "failed" && viewModel.errorMessage.length > 0

    background: Rectangle { color: Theme.scheme.surface }
    header: AppBar {
        title: L10n.catalog.accountLinkInfoTitle
        backVisible: true
        backAction: () => page.viewModel.back()
    }

    ColumnLayout {
        objectName: "mergeConfirmFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
        visible: page.failed
        spacing: 12
        Icon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; size: 56; color: Theme.scheme.error }
        Label {
            objectName: "mergeConfirmTitle"
            Layout.fillWidth: true
            text: L10n.catalog.accountLinkProgressFailedTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.headlineSmall.font
            color: Theme.scheme.onSurface
        }
        Label {
            objectName: "mergeConfirmError"
            Layout.fillWidth: true
            text: page.viewModel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.scheme.error
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: !page.failed
        running: visible
    }
}
