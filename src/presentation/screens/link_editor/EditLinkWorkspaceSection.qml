import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Moving or copying the edited link to another workspace.
ColumnLayout {
    id: section
    objectName: "editWorkspaceSection"
    property bool canMove: false
    property bool canCopy: false
    property string hint
    signal moveRequested()
    signal copyRequested()
    spacing: 8

    EditorSectionDivider { Layout.fillWidth: true; label: L10n.catalog.editorWorkspaceSection }

    Repeater {
        // Only the count is the model: rows rebuilt under the layout by a change of language or of a value could
        // be laid out after they were deleted. Each row reads its words and values itself.
        model: 2
        delegate: Button {
            id: action
            required property int index
            readonly property var modelData: [
                { name: "move", label: L10n.catalog.moveCopyActionMove, enabled: section.canMove },
                { name: "copy", label: L10n.catalog.moveCopyActionCopy, enabled: section.canCopy }
            ][index]
            objectName: modelData.name + "Button"
            Layout.fillWidth: true
            implicitHeight: 44
            // The outline fills the button, as tall as the workspace drop-down above it.
            topInset: 0
            bottomInset: 0
            flat: true
            enabled: modelData.enabled
            hoverEnabled: true
            // A disabled button still explains itself when hovered.
            ToolTip.visible: section.hint.length > 0 && hover.hovered
            ToolTip.text: section.hint
            HoverHandler { id: hover; enabled: true }
            onClicked: modelData.name === "move" ? section.moveRequested() : section.copyRequested()
            background: Rectangle {
                radius: height / 2
                color: action.hovered && action.enabled ? Theme.scheme.surfaceContainerLow : "transparent"
                border.width: 1
                border.color: action.enabled ? Theme.scheme.outline : Theme.scheme.outlineVariant
            }
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                LucideIcon {
                    iconName: action.modelData.name
                    size: 18
                    color: action.enabled ? Theme.scheme.primary : Theme.appColors.faintText
                }
                Text {
                    text: action.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge.font
                    color: action.enabled ? Theme.scheme.primary : Theme.appColors.faintText
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
