import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "/profile/account-link/confirm": waits for the merge, or shows its error when it failed.
Page {
    id: page
    objectName: "accountLinkConfirmScreen"

    required property AccountMergeViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }
    header: AppBar {
        backVisible: true
        backAction: () => page.viewModel.back()
    }

    Label {
        objectName: "mergeConfirmError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
        visible: page.viewModel.stage === "failed" && page.viewModel.errorMessage.length > 0
        text: page.viewModel.errorMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.scheme.error
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: !(page.viewModel.stage === "failed" && page.viewModel.errorMessage.length > 0)
        running: visible
    }
}
