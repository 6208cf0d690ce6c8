import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The program's own file dialog, for a desktop whose platform offers none: a solid themed surface with a
// frame over a dimmed window, the folder's crumbs, its rows on a surface of their own, the file-name field
// and the buttons. What it shows and does is the chooser's; resolved(path) with the file chosen,
// resolved(null) when cancelled (the cancel button, Escape).
Popup {
    id: prompt
    objectName: "filePrompt"

    property FileChooser chooser
    property var answer: null
    signal resolved(var result)

    function accept() {
        chooser.accept()
    }
    function reject() {
        answer = null
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 48, 640) : 640
    height: parent ? Math.min(parent.height - 48, 600) : 560
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0

    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }

    background: Rectangle {
        objectName: "filePromptSurface"
        color: Theme.dialog.background
        radius: Theme.dialog.radius
        border.width: 1
        // The dark scheme's outline variant is close to the surface: its edge would vanish.
        border.color: Theme.dark ? Theme.scheme.outline : Theme.scheme.outlineVariant
    }

    Connections {
        target: prompt.chooser
        function onChosen(path) {
            prompt.answer = path
            prompt.close()
        }
        function onFileNameChanged() {
            if (nameField.text !== prompt.chooser.fileName)
                nameField.text = prompt.chooser.fileName
        }
        function onFolderChanged() {
            list.currentIndex = -1
            list.positionViewAtBeginning()
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            objectName: "filePromptTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            text: prompt.chooser ? prompt.chooser.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.dialog.titleFont
            color: Theme.dialog.titleColor
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            spacing: 4

            AbstractButton {
                id: upButton
                objectName: "folderUpButton"
                enabled: prompt.chooser && prompt.chooser.canGoUp
                // The question whether to replace a file opens over the dialog as a modal popup, which keeps
                // the pointer's leaving from the button's own hover: that hover would stay set and bring the
                // tip up over the title once the question closes, wherever the pointer went. A hover handler
                // follows the pointer there too; a hover from before the question counts again only once it
                // has changed (the pointer left the button, or came back to it).
                property bool hoverFromBeforeQuestion: false
                readonly property bool pointerOver: pointer.hovered && !hoverFromBeforeQuestion
                                                    && !(prompt.chooser && prompt.chooser.asking)
                HoverHandler {
                    id: pointer
                    onHoveredChanged: upButton.hoverFromBeforeQuestion = false
                }
                Connections {
                    target: prompt.chooser
                    function onAskingChanged() {
                        if (prompt.chooser.asking && pointer.hovered)
                            upButton.hoverFromBeforeQuestion = true
                    }
                }
                focusPolicy: Qt.StrongFocus
                implicitWidth: 40
                implicitHeight: 40
                ToolTip.visible: pointerOver
                ToolTip.delay: 600
                ToolTip.text: L10n.catalog.fileDialogUp
                Accessible.name: L10n.catalog.fileDialogUp
                contentItem: Icon {
                    name: "arrow_upward"
                    size: 22
                    color: Theme.scheme.onSurfaceVariant
                    opacity: upButton.enabled ? 1 : 0.38
                }
                background: Rectangle {
                    radius: height / 2
                    color: Theme.scheme.onSurface
                    opacity: upButton.pressed ? 0.12 : upButton.pointerOver || upButton.visualFocus ? 0.08 : 0
                }
                onClicked: prompt.chooser.goUp()
            }

            ListView {
                id: crumbs
                objectName: "folderCrumbs"
                Layout.fillWidth: true
                implicitHeight: 40
                orientation: ListView.Horizontal
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: prompt.chooser ? prompt.chooser.crumbs : []
                onCountChanged: positionViewAtEnd()
                onWidthChanged: positionViewAtEnd()
                delegate: RowLayout {
                    id: crumb
                    required property var modelData
                    required property int index
                    height: crumbs.height
                    spacing: 0
                    Icon {
                        visible: crumb.index > 0
                        name: "chevron_right"
                        size: 18
                    }
                    AbstractButton {
                        id: crumbButton
                        objectName: "folderCrumb" + crumb.index
                        readonly property bool last: crumb.index === crumbs.count - 1
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        implicitHeight: 32
                        implicitWidth: crumbRow.implicitWidth + 16
                        Accessible.name: crumb.modelData.label
                        contentItem: RowLayout {
                            id: crumbRow
                            spacing: 4
                            Icon {
                                visible: crumb.modelData.home
                                name: "home"
                                size: 18
                                color: crumbButton.last ? Theme.scheme.onSurface : Theme.scheme.onSurfaceVariant
                            }
                            // The home folder is its icon: its name is the account's, not a place.
                            Text {
                                visible: !crumb.modelData.home
                                text: crumb.modelData.label
                                textFormat: Text.PlainText
                                font: crumbButton.last ? Theme.type.labelLarge.font : Theme.type.bodyMedium.font
                                color: crumbButton.last ? Theme.scheme.onSurface : Theme.scheme.onSurfaceVariant
                            }
                        }
                        background: Rectangle {
                            radius: Theme.listTile.radius
                            color: Theme.scheme.onSurface
                            opacity: crumbButton.pressed ? 0.12 : crumbButton.hovered || crumbButton.visualFocus ? 0.08 : 0
                        }
                        onClicked: prompt.chooser.folder = crumb.modelData.path
                    }
                }
            }
        }

        Rectangle {
            id: listArea
            objectName: "fileListArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            // The page's own colour: a well of its own on the dialog's surface, in both themes.
            color: Theme.scheme.surface
            radius: Theme.card.radius
            border.width: 1
            border.color: Theme.scheme.outlineVariant

            ListView {
                id: list
                objectName: "fileList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                currentIndex: -1
                focus: true
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                model: prompt.chooser ? prompt.chooser.entries : null
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: AbstractButton {
                    id: row
                    required property int index
                    required property string name
                    required property bool folder
                    required property string detail
                    objectName: "fileRow" + index
                    width: ListView.view.width
                    // Grows with the person's text size: the name and its details never run over the next row.
                    implicitHeight: Math.max(56, contentItem.implicitHeight + 12)
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: name

                    contentItem: RowLayout {
                        spacing: 12
                        Icon {
                            Layout.leftMargin: 12
                            name: row.folder ? "folder" : "description"
                            size: 24
                            color: row.folder ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.rightMargin: 12
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font: Theme.type.bodyLarge.font
                                color: Theme.scheme.onSurface
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: row.detail
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: Theme.type.bodySmall.font
                                color: Theme.scheme.onSurfaceVariant
                            }
                        }
                    }
                    background: Rectangle {
                        radius: Theme.listTile.radius
                        color: row.ListView.isCurrentItem ? Theme.scheme.secondaryContainer : "transparent"
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: Theme.scheme.onSurface
                            opacity: row.pressed ? 0.12 : row.hovered ? 0.06 : 0
                        }
                    }
                    onClicked: {
                        list.currentIndex = index
                        list.forceActiveFocus()
                        prompt.chooser.select(index)
                    }
                    onDoubleClicked: prompt.chooser.activate(index)
                }

                Keys.onReturnPressed: prompt.chooser.activate(currentIndex)
                Keys.onEnterPressed: prompt.chooser.activate(currentIndex)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace) {
                        prompt.chooser.goUp()
                        event.accepted = true
                    }
                }
                onCurrentIndexChanged: if (currentIndex >= 0 && activeFocus) prompt.chooser.select(currentIndex)
            }

            Text {
                objectName: "fileListNote"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: text.length > 0
                text: prompt.chooser ? prompt.chooser.listNote : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.onSurfaceVariant
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            text: L10n.catalog.fileDialogFileName
            textFormat: Text.PlainText
            font: Theme.type.labelMedium.font
            color: Theme.scheme.onSurfaceVariant
        }

        TextField {
            id: nameField
            objectName: "fileNameField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            implicitHeight: 44
            leftPadding: 12
            rightPadding: 12
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            font: Theme.type.bodyLarge.font
            color: Theme.scheme.onSurface
            selectionColor: Theme.scheme.primary
            selectedTextColor: Theme.scheme.onPrimary
            selectByMouse: true
            Accessible.name: L10n.catalog.fileDialogFileName
            background: AppFieldFrame {
                focused: nameField.activeFocus
                error: prompt.chooser !== null && prompt.chooser.errorText.length > 0
            }
            onTextEdited: prompt.chooser.editFileName(text, cursorPosition)
            Keys.onReturnPressed: prompt.chooser.accept()
            Keys.onEnterPressed: prompt.chooser.accept()
        }

        Text {
            objectName: "fileError"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            visible: text.length > 0
            text: prompt.chooser ? prompt.chooser.errorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall.font
            color: Theme.scheme.error
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 16
            spacing: 8

            Text {
                objectName: "fileFilter"
                Layout.fillWidth: true
                text: prompt.chooser ? prompt.chooser.filterText : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
            }
            AppButton {
                objectName: "cancelButton"
                flat: true
                text: L10n.catalog.teamSettingsDissolveProgressCancel
                onClicked: prompt.reject()
            }
            AppButton {
                objectName: "acceptButton"
                highlighted: true
                enabled: prompt.chooser !== null && prompt.chooser.canAccept
                text: prompt.chooser && prompt.chooser.saving ? L10n.catalog.fileDialogSave : L10n.catalog.fileDialogOpen
                onClicked: prompt.accept()
            }
        }
    }

    onOpened: {
        nameField.text = chooser.fileName
        nameField.forceActiveFocus()
        // The start of the name stays in view; a name being saved has its part before the extension
        // selected, ready to be typed over. The chooser knows the extension left after it, so a folder path,
        // a folder's name or a name with its extension typed there is taken as meant.
        const dot = nameField.text.lastIndexOf(".")
        nameField.cursorPosition = 0
        chooser.presetExtension = chooser.saving && dot > 0 ? nameField.text.slice(dot) : ""
        // Selected from its end back to the start, so the cursor (and the view) rests at the start.
        if (chooser.saving && nameField.text.length > 0)
            nameField.select(dot > 0 ? dot : nameField.text.length, 0)
    }
    onClosed: resolved(answer)
}
