import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The saved items counted by backend processing state, the processed share and the queue's state.
ColumnLayout {
    id: section
    objectName: "linkProcessingStats"

    property LinkProcessingStatsViewModel viewModel

    spacing: 4

    ProfileSectionHeading { text: L10n.catalog.settingsLinkProcessing }
    ExpandableInfoBox {
        Layout.fillWidth: true
        title: L10n.catalog.profileAiInfoTitle
        body: L10n.catalog.profileAiInfoBody
    }
    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: section.viewModel.loading
        running: visible
    }
    Label {
        objectName: "statsError"
        Layout.fillWidth: true
        visible: section.viewModel.failed
        text: section.viewModel.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.scheme.error
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: !section.viewModel.loading && !section.viewModel.failed
        spacing: 0
        Repeater {
            // Only the count is the model: rows rebuilt under the layout by a change of language or of a value could
            // be laid out after they were deleted. Each row reads its words and values itself.
            model: 5
            delegate: RowLayout {
                required property int index
                readonly property var modelData: [
                    { key: "total", icon: "storage", title: L10n.catalog.settingsProcessingTotal, value: section.viewModel.total, alert: false },
                    { key: "private", icon: "lock", title: L10n.catalog.settingsProcessingPrivateNotProcessed, value: section.viewModel.privateNotProcessed, alert: false },
                    { key: "processed", icon: "check_circle", title: L10n.catalog.settingsProcessingProcessed, value: section.viewModel.processed, alert: false },
                    { key: "pending", icon: "schedule", title: L10n.catalog.settingsProcessingPending, value: section.viewModel.pending, alert: false },
                    { key: "failed", icon: "error", title: L10n.catalog.settingsProcessingFailed, value: section.viewModel.failedCount, alert: section.viewModel.failedCount >= 1 }
                ][index]
                objectName: "statsRow_" + modelData.key
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                spacing: 16
                Icon {
                    name: modelData.icon
                    size: 20
                    color: modelData.alert ? Theme.scheme.error : Theme.scheme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.type.bodyMedium.font
                    color: Theme.scheme.onSurface
                }
                Label {
                    objectName: "statsValue"
                    text: String(modelData.value)
                    textFormat: Text.PlainText
                    font: Theme.type.titleSmall.font
                    color: modelData.alert ? Theme.scheme.error : Theme.scheme.onSurface
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Label {
                objectName: "statsProgressText"
                Layout.fillWidth: true
                text: section.viewModel.progressText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurface
            }
            Label {
                objectName: "statsQueueLabel"
                text: section.viewModel.queueLabel
                textFormat: Text.PlainText
                font: Theme.type.labelLarge.font
                color: section.viewModel.queueProcessing ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
            }
        }
        ProgressBar {
            objectName: "statsProgress"
            Layout.fillWidth: true
            Layout.topMargin: 4
            value: section.viewModel.fraction
        }
    }
}
