import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The state of synchronisation: online, offline or syncing, the running phase, the last failure and when the
// library last synced; the full-sync button while not syncing.
Control {
    id: card
    objectName: "syncStatusCard"

    property SyncStorageViewModel viewModel

    padding: 16
    background: Rectangle {
        color: Theme.card.color
        radius: Theme.card.radius
        border.color: Theme.card.borderColor
        border.width: Math.max(1, Theme.card.borderWidth)
    }

    contentItem: ColumnLayout {
        spacing: 10

        // In a narrow card (a long button label) the button takes a line of its own below the status.
        GridLayout {
            Layout.fillWidth: true
            columns: card.availableWidth < 480 ? 2 : 3
            columnSpacing: 10
            rowSpacing: 4
            Rectangle {
                objectName: "syncStatusDot"
                Layout.preferredWidth: AccountTheme.statusDotSize
                Layout.preferredHeight: AccountTheme.statusDotSize
                radius: width / 2
                color: card.viewModel.syncing ? Theme.scheme.tertiary
                     : card.viewModel.online ? Theme.scheme.primary : Theme.scheme.outline
                Behavior on color { ColorAnimation { duration: Theme.animationMs } }
            }
            Label {
                objectName: "syncStatusText"
                Layout.fillWidth: true
                text: card.viewModel.statusText
                textFormat: Text.PlainText
                font: Theme.type.titleSmall.font
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
            }
            AppButton {
                objectName: "syncNowButton"
                visible: !card.viewModel.syncing
                enabled: card.viewModel.syncButtonEnabled
                Layout.columnSpan: card.availableWidth < 480 ? 2 : 1
                Layout.alignment: card.availableWidth < 480 ? Qt.AlignLeft : Qt.AlignRight
                Layout.fillWidth: card.availableWidth < 480
                flat: true
                font.capitalization: Font.MixedCase
                text: L10n.catalog.syncNowButton
                onClicked: card.viewModel.startFullSync()
            }
        }

        Label {
            objectName: "syncPhase"
            Layout.fillWidth: true
            visible: card.viewModel.phaseText.length > 0
            text: card.viewModel.phaseText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.onSurfaceVariant
        }
        ProgressBar {
            objectName: "syncProgress"
            Layout.fillWidth: true
            visible: card.viewModel.progress >= 0
            value: Math.max(0, card.viewModel.progress)
        }
        Label {
            objectName: "syncError"
            Layout.fillWidth: true
            visible: card.viewModel.errorText.length > 0
            text: card.viewModel.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font: Theme.type.bodySmall.font
            color: Theme.scheme.error
        }
        RowLayout {
            objectName: "syncPartialFailure"
            Layout.fillWidth: true
            visible: card.viewModel.failedPhasesText.length > 0
            spacing: 10
            Icon { name: "warning_amber"; size: 20; color: Theme.scheme.error }
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.syncPartialFailureTitle
                textFormat: Text.PlainText
                font: Theme.type.labelLarge.font
                color: Theme.scheme.error
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 30
            visible: card.viewModel.failedPhasesText.length > 0
            text: L10n.catalog.syncPartialFailureHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.onSurfaceVariant
        }
        Label {
            objectName: "syncFailedPhases"
            Layout.fillWidth: true
            Layout.leftMargin: 30
            visible: card.viewModel.failedPhasesText.length > 0
            text: card.viewModel.failedPhasesText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.onSurface
        }
        ItemDelegate {
            objectName: "syncConflictsEntry"
            Layout.fillWidth: true
            visible: card.viewModel.conflictCount > 0
            leftPadding: 0
            rightPadding: 0
            onClicked: card.viewModel.openConflicts()
            contentItem: RowLayout {
                spacing: 10
                Icon { name: "call_split"; size: 20; color: Theme.scheme.error }
                Label {
                    objectName: "syncConflictsText"
                    Layout.fillWidth: true
                    text: card.viewModel.conflictText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.labelLarge.font
                    color: Theme.scheme.error
                }
                Icon { name: "chevron_right"; size: 20 }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Icon { name: "history"; size: 20 }
            Label {
                objectName: "syncHistory"
                Layout.fillWidth: true
                text: card.viewModel.historyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
        }
        Label {
            objectName: "syncFullHistory"
            Layout.fillWidth: true
            Layout.leftMargin: 30
            visible: card.viewModel.fullSyncText.length > 0
            text: card.viewModel.fullSyncText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.onSurfaceVariant
        }
    }
}
