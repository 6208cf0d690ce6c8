import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The unresolved sync conflicts: each shows both versions and settles with "Keep Local" or "Keep Remote".
Page {
    id: page
    objectName: "syncConflictsPage"

    required property SyncConflictsViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }

    header: AppBar {
        title: L10n.catalog.syncConflictsTitle
        backVisible: true
        scrolledUnder: !list.atYBeginning
    }

    BusyIndicator {
        objectName: "conflictsLoading"
        anchors.centerIn: parent
        running: page.viewModel.loading
        visible: running
    }

    Text {
        objectName: "conflictsError"
        visible: page.viewModel.errorText.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.viewModel.errorText
        textFormat: Text.PlainText
        font: Theme.type.bodyLarge.font
        color: Theme.scheme.error
    }

    ColumnLayout {
        objectName: "conflictsEmpty"
        visible: page.viewModel.empty
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "check_circle"
            size: 64
            color: Theme.scheme.primary
            opacity: 0.6
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: L10n.catalog.syncConflictsEmptyTitle
            font: Theme.type.titleMedium.font
            color: Theme.scheme.onSurface
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.catalog.syncConflictsEmptySubtitle
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }
    }

    ListView {
        id: list
        objectName: "conflictList"
        anchors.fill: parent
        visible: !page.viewModel.loading && page.viewModel.errorText.length === 0
        clip: true
        model: page.viewModel.conflicts
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: tile
            required property int index
            required property string conflictId
            required property string entityLabel
            required property string localTitle
            required property string remoteTitle
            required property bool busy
            width: ListView.view.width
            implicitHeight: content.implicitHeight + 32

            ColumnLayout {
                id: content
                width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                y: 16
                spacing: 12

                RowLayout {
                    spacing: 8
                    Label {
                        objectName: "conflictEntityChip"
                        text: tile.entityLabel
                        textFormat: Text.PlainText
                        font: Theme.type.labelMedium.font
                        color: Theme.scheme.onPrimaryContainer
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle { radius: Theme.chip.radius; color: Theme.scheme.primaryContainer }
                    }
                    Text {
                        text: L10n.catalog.syncConflictDetected
                        font: Theme.type.bodySmall.font
                        color: Theme.scheme.onSurfaceVariant
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Repeater {
                        // Only the count is the model: rows rebuilt under the layout by a change of language or of a value could
                        // be laid out after they were deleted. Each row reads its words and values itself.
                        model: 2
                        delegate: Rectangle {
                            required property int index
                            readonly property var modelData: [
                                { label: L10n.catalog.syncConflictLocal, icon: "smartphone", tint: Theme.scheme.primary, title: tile.localTitle },
                                { label: L10n.catalog.syncConflictRemote, icon: "cloud", tint: Theme.scheme.secondary, title: tile.remoteTitle }
                            ][index]
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 1
                            implicitHeight: versionColumn.implicitHeight + 24
                            radius: Theme.card.radius
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.rgba(modelData.tint.r, modelData.tint.g, modelData.tint.b, 0.4)
                            ColumnLayout {
                                id: versionColumn
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 6
                                RowLayout {
                                    spacing: 6
                                    Icon { name: modelData.icon; size: 18; color: modelData.tint }
                                    Text {
                                        text: modelData.label
                                        font: Theme.type.labelMedium.font
                                        color: modelData.tint
                                    }
                                }
                                Text {
                                    objectName: "conflictVersionTitle"
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 3
                                    elide: Text.ElideRight
                                    font: Theme.type.bodyMedium.font
                                    color: Theme.scheme.onSurface
                                }
                                Item { Layout.fillHeight: true }
                            }
                        }
                    }
                }

                BusyIndicator {
                    objectName: "conflictBusy"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 32
                    Layout.preferredWidth: 32
                    visible: tile.busy
                    running: tile.busy
                }
                RowLayout {
                    visible: !tile.busy
                    Layout.fillWidth: true
                    spacing: 12
                    OutlinedButton {
                        objectName: "conflictKeepLocal"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        iconName: "smartphone"
                        text: L10n.catalog.syncConflictKeepLocal
                        onClicked: page.viewModel.keepLocal(tile.conflictId)
                    }
                    OutlinedButton {
                        objectName: "conflictKeepRemote"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        iconName: "cloud"
                        text: L10n.catalog.syncConflictKeepRemote
                        onClicked: page.viewModel.keepRemote(tile.conflictId)
                    }
                }
            }

            AppDivider {
                visible: tile.index > 0
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
            }
        }
    }
}
