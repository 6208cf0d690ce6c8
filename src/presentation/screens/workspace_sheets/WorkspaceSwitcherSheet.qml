import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// All workspaces at once: "My Links" and every team with their entry and member counts; a click switches
// the active workspace. Below, the team flows: create, join (the opener shows the join dialog after this
// sheet closed) and manage the active team. Nothing for a guest. Closes with a follow-up value.
TeamBottomSheet {
    id: sheet
    objectName: "workspaceSwitcherSheet"

    required property WorkspaceSwitcherViewModel viewModel
    readonly property WorkspaceSwitcherViewModel vm: viewModel

    heightFraction: 0.62

    Connections {
        target: sheet.vm
        function onFinished(followUp) { sheet.finish(followUp) }
    }

    contentItem: ColumnLayout {
        spacing: 8
        visible: !sheet.vm.guest

        Text {
            objectName: "switcherTitle"
            Layout.fillWidth: true
            text: L10n.catalog.workspaceSwitcherTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.titleMedium.font
            color: Theme.scheme.primary
        }

        RowLayout {
            objectName: "switcherHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 0
            Item { Layout.preferredWidth: 28 }
            Text {
                Layout.fillWidth: true
                text: L10n.catalog.workspaceColumnWorkspaces
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.labelSmall.font
                color: Theme.appColors.mutedText
            }
            Text {
                Layout.preferredWidth: TeamFlowStyle.entriesColumn
                horizontalAlignment: Text.AlignRight
                text: L10n.catalog.workspaceColumnEntries
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.labelSmall.font
                color: Theme.appColors.mutedText
            }
            Text {
                Layout.preferredWidth: TeamFlowStyle.membersColumn
                horizontalAlignment: Text.AlignRight
                text: L10n.catalog.workspaceColumnMembers
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.labelSmall.font
                color: Theme.appColors.mutedText
            }
            Item { Layout.preferredWidth: 24 }
        }

        ListView {
            id: list
            objectName: "switcherRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            model: sheet.vm.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            property bool scrolledToSelection: false

            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "switcherRow" + index
                width: ListView.view.width
                implicitHeight: TeamFlowStyle.rowHeight
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                leftPadding: 12
                rightPadding: 12
                Accessible.name: modelData.label
                onClicked: sheet.vm.select(modelData.id)

                background: Rectangle {
                    radius: TeamFlowStyle.tileRadius
                    color: row.modelData.selected ? Theme.scheme.secondaryContainer : Theme.scheme.onSurface
                    opacity: row.modelData.selected ? 1 : row.down ? 0.12 : row.hovered || row.visualFocus ? 0.06 : 0
                }

                contentItem: RowLayout {
                    spacing: 0
                    LucideIcon {
                        Layout.preferredWidth: 28
                        iconName: row.modelData.icon
                        size: 18
                        color: row.modelData.selected && row.modelData.icon === "user" ? Theme.scheme.primary
                                                                                     : Theme.appColors.mutedText
                    }
                    Text {
                        objectName: "rowLabel"
                        Layout.fillWidth: true
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.type.bodyLarge.font.family
                        font.pixelSize: Theme.type.bodyLarge.font.pixelSize
                        font.weight: row.modelData.selected ? Font.DemiBold : Font.Medium
                        color: Theme.scheme.onSurface
                    }
                    Text {
                        objectName: "rowEntries"
                        Layout.preferredWidth: TeamFlowStyle.entriesColumn
                        horizontalAlignment: Text.AlignRight
                        text: row.modelData.entries
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium.font
                        color: Theme.scheme.onSurface
                    }
                    Text {
                        objectName: "rowMembers"
                        Layout.preferredWidth: TeamFlowStyle.membersColumn
                        horizontalAlignment: Text.AlignRight
                        text: row.modelData.members
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium.font
                        color: Theme.scheme.onSurface
                    }
                    Item {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 16
                        LucideIcon {
                            objectName: "rowCheck"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.selected
                            iconName: "check"
                            size: 16
                            color: Theme.scheme.primary
                        }
                    }
                }
            }

            // The selected row is brought into view once, at 30 % of the list's height.
            function revealSelection() {
                if (scrolledToSelection || sheet.vm.selectedIndex < 0 || count === 0 || height <= 0)
                    return
                scrolledToSelection = true
                const rowTop = sheet.vm.selectedIndex * (TeamFlowStyle.rowHeight + spacing)
                const wanted = rowTop - height * 0.3
                contentY = Math.max(0, Math.min(wanted, contentHeight - height))
            }
            onCountChanged: Qt.callLater(revealSelection)
            onHeightChanged: Qt.callLater(revealSelection)
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.scheme.outlineVariant
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            WorkspaceSwitcherAction {
                objectName: "createTeamAction"
                iconName: "circle-plus"
                text: L10n.catalog.createTeamButton
                onClicked: sheet.vm.createTeam()
            }
            WorkspaceSwitcherAction {
                objectName: "joinTeamAction"
                iconName: "qr-code"
                text: L10n.catalog.workspaceJoinTeam
                onClicked: sheet.vm.joinTeam()
            }
            WorkspaceSwitcherAction {
                objectName: "manageTeamAction"
                iconName: "settings"
                text: L10n.catalog.workspaceManageTeam
                enabled: sheet.vm.canManageTeam
                onClicked: sheet.vm.manageTeam()
            }
        }
    }
}
