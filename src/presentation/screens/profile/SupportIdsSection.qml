import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The support identifiers: collapsed at first; expanded, the device and user ids with copy buttons and,
// where the diagnostic log is on, the sync debug log.
ColumnLayout {
    id: section
    objectName: "supportSection"

    property ProfileViewModel viewModel
    property bool expanded: false

    spacing: 0

    ItemDelegate {
        objectName: "supportHeader"
        Layout.fillWidth: true
        onClicked: section.expanded = !section.expanded
        contentItem: RowLayout {
            spacing: 16
            Icon { name: "support_agent"; size: 22 }
            Label {
                Layout.fillWidth: true
                text: L10n.catalog.profileSupportSection
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
            }
            Icon { name: section.expanded ? "expand_less" : "expand_more"; size: 22 }
        }
    }

    Control {
        objectName: "deviceIdentityPanel"
        Layout.fillWidth: true
        visible: section.expanded
        padding: 12
        background: Rectangle {
            color: Theme.scheme.surfaceContainerLow
            radius: Theme.card.radius
        }
        contentItem: ColumnLayout {
            spacing: 4
            Repeater {
                // Only the count is the model: rows rebuilt under the layout by a change of language or of a value could
                // be laid out after they were deleted. Each row reads its words and values itself.
                model: 2
                delegate: RowLayout {
                    required property int index
                    readonly property var modelData: [
                        { key: "device", label: L10n.catalog.profileDeviceIdLabel, value: section.viewModel.deviceId },
                        { key: "user", label: L10n.catalog.profileUserIdLabel, value: section.viewModel.userId }
                    ][index]
                    objectName: "idRow_" + modelData.key
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        Layout.preferredWidth: 96
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.labelMedium.font
                        color: Theme.scheme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.value
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.monoFamily
                        font.pixelSize: Theme.type.bodySmall.font.pixelSize
                        color: Theme.scheme.onSurface
                    }
                    ToolButton {
                        text: ""
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.catalog.profileIdCopied
                        contentItem: Icon { name: "content_copy"; size: 18 }
                        onClicked: section.viewModel.copyId(modelData.value)
                    }
                }
            }
        }
    }
    AppListTile {
        objectName: "syncDebugLogEntry"
        Layout.fillWidth: true
        visible: section.expanded && section.viewModel.debugLogEntryVisible
        text: L10n.catalog.profileSyncDebugLog
        onClicked: section.viewModel.openDebugLog()
    }
}
