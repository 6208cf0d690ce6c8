import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// "/profile/account-link/progress": the server-side merge's progress and its end. While it executes the
// page cannot be left by the back action.
Page {
    id: page
    objectName: "accountLinkProgressScreen"

    required property AccountMergeViewModel viewModel
    readonly property string stage: viewModel.stage
    readonly property bool executing: stage === "executing" || stage === "confirming"

    background: Rectangle { color: Theme.scheme.surface }
    header: AppBar {
        title: L10n.catalog.accountLinkProgressTitle
        scrolledUnder: true
        backVisible: page.viewModel.backAllowed && AppShell.router !== null && AppShell.router.canPop()
        backAction: () => page.viewModel.back()
    }

    // Executing.
    ColumnLayout {
        objectName: "mergeExecutingView"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, 420)
        visible: page.executing
        spacing: 16
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 72
            implicitHeight: 72
            running: parent.visible
        }
        Label {
            objectName: "mergeStepText"
            Layout.alignment: Qt.AlignHCenter
            visible: page.viewModel.stepText.length > 0
            text: page.viewModel.stepText
            textFormat: Text.PlainText
            font: Theme.type.titleMedium.font
            color: Theme.scheme.onSurface
        }
        Label {
            objectName: "mergePhase"
            Layout.fillWidth: true
            visible: page.viewModel.phase.length > 0
            text: page.viewModel.phase
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.scheme.onSurfaceVariant
        }
        ProgressBar {
            objectName: "mergeProgressBar"
            Layout.fillWidth: true
            visible: page.viewModel.total > 0
            value: Math.max(0, page.viewModel.fraction)
        }
    }

    // Done.
    ColumnLayout {
        objectName: "mergeDoneView"
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        visible: page.stage === "done"
        spacing: 12
        Item { Layout.fillHeight: true }
        Icon { Layout.alignment: Qt.AlignHCenter; name: "check_circle"; size: 72; color: Theme.scheme.primary }
        Label {
            Layout.fillWidth: true
            text: L10n.catalog.accountLinkProgressSuccessTitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.headlineSmall.font
            color: Theme.scheme.onSurface
        }
        Label {
            Layout.fillWidth: true
            text: L10n.catalog.accountLinkProgressSuccessBody
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.scheme.onSurfaceVariant
        }
        Control {
            objectName: "mergePendingHint"
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.readableWidth
            Layout.alignment: Qt.AlignHCenter
            visible: page.viewModel.pendingLinkHint
            padding: 12
            background: Rectangle { color: Theme.scheme.primaryContainer; radius: Theme.card.radius }
            contentItem: RowLayout {
                spacing: 12
                Icon { name: "info_outline"; size: 20; color: Theme.scheme.onPrimaryContainer }
                Label {
                    Layout.fillWidth: true
                    text: L10n.catalog.accountLinkProgressPendingHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.scheme.onPrimaryContainer
                }
            }
        }
        Item { Layout.fillHeight: true }
        AppElevatedButton {
            objectName: "mergeDoneButton"
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.readableWidth
            Layout.alignment: Qt.AlignHCenter
            text: L10n.catalog.devDiagExitSelect
            onClicked: page.viewModel.finish()
        }
    }

    // Failed.
    ColumnLayout {
        objectName: "mergeFailedView"
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        visible: page.stage === "failed"
        spacing: 12
        Item { Layout.fillHeight: true }
        Icon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; size: 72; color: Theme.scheme.error }
        Label {
            Layout.fillWidth: true
            text: L10n.catalog.accountLinkProgressFailedTitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: Theme.type.headlineSmall.font
            color: Theme.scheme.onSurface
        }
        Label {
            objectName: "mergeFailedMessage"
            Layout.fillWidth: true
            visible: page.viewModel.errorMessage.length > 0
            text: page.viewModel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.scheme.onSurfaceVariant
        }
        Item { Layout.fillHeight: true }
        AppElevatedButton {
            objectName: "mergeRetryButton"
            Layout.fillWidth: true
            Layout.maximumWidth: Theme.readableWidth
            Layout.alignment: Qt.AlignHCenter
            text: L10n.catalog.accountLinkProgressRetryButton
            onClicked: page.viewModel.retry()
        }
        AppButton {
            objectName: "mergeStopButton"
            Layout.fillWidth: true
            flat: true
            Layout.maximumWidth: Theme.readableWidth
            Layout.alignment: Qt.AlignHCenter
            text: L10n.catalog.teamSettingsDissolveProgressCancel
            onClicked: page.viewModel.stopMerge()
        }
    }

    // Any other stage but the cancelled one: waiting.
    BusyIndicator {
        anchors.centerIn: parent
        visible: !page.executing && page.stage !== "done" && page.stage !== "failed" && page.stage !== "cancelled"
        running: visible
    }
}
