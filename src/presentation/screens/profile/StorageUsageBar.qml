import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Server storage used by the account: the sizes, the file count, a bar and the percentage.
ColumnLayout {
    id: bar
    objectName: "storageUsageBar"

    property SyncStorageViewModel viewModel

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: L10n.catalog.profileStorageUsage
            textFormat: Text.PlainText
            font: Theme.type.titleSmall.font
            color: Theme.scheme.onSurface
            elide: Text.ElideRight
        }
        Label {
            objectName: "storageUsageText"
            text: bar.viewModel.usageText
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }
    }
    Label {
        objectName: "storageOfflineNote"
        visible: text.length > 0
        text: bar.viewModel.storageNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.scheme.onSurfaceVariant
    }
    Label {
        objectName: "storageFileCount"
        text: bar.viewModel.fileCountText
        textFormat: Text.PlainText
        font: Theme.type.bodySmall.font
        color: Theme.scheme.onSurfaceVariant
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: AccountTheme.barHeight
        radius: height / 2
        color: Theme.scheme.surfaceContainerHighest
        Rectangle {
            objectName: "storageBarFill"
            width: parent.width * bar.viewModel.fraction
            height: parent.height
            radius: height / 2
            color: bar.viewModel.barLevel === "error" ? Theme.scheme.error
                 : bar.viewModel.barLevel === "tertiary" ? Theme.scheme.tertiary : Theme.scheme.primary
        }
    }
    Label {
        objectName: "storagePercent"
        text: bar.viewModel.percentText
        textFormat: Text.PlainText
        font: Theme.type.bodySmall.font
        color: Theme.scheme.onSurfaceVariant
    }
}
