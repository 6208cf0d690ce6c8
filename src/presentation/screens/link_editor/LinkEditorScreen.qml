import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Adding a link or a file by hand, completing a shared one, and editing a saved link. Every rule lives in the
// view model (LinkEditorViewModel); this page lays the form out and forwards what the user does.
Page {
    id: page
    objectName: "linkEditorScreen"
    property LinkEditorViewModel viewModel
    // The page's keys act only while it is the page shown (a link's page may be opened over it).
    readonly property bool shownPage: StackView.view === null || StackView.status === StackView.Active
    // The editor keeps its own keys: none of the window's (a new link, search, refresh) acts over it.
    readonly property var ownKeys: ["new", "find", "refresh"]

    background: Rectangle { color: Theme.scheme.surface }

    Component.onCompleted: Qt.callLater(() => { if (page.viewModel) page.viewModel.shownOnScreen() })

    Connections {
        target: page.viewModel
        // Closes this page only: a page opened over it meanwhile stays.
        function onCloseRequested() { AppShell.router.popPageAt(page.StackView.index) }
        function onOpenLinkRequested(address) { AppShell.router.push(address) }
        function onDuplicateDialogRequested(title, message) { duplicateDialog.show(title, message) }
        function onMoveCopyRequested(mode, workspaceId, isPrivate, linkId, sourceType) {
            TeamSheets.openMoveCopyLink(linkId, workspaceId, mode === "copy", isPrivate, sourceType)
        }
    }
    Connections {
        target: TeamSheets
        function onMoveCopyFinished(linkId, succeeded) {
            if (page.viewModel)
                page.viewModel.moveCopyFinished(linkId, succeeded)
        }
    }

    Shortcut {
        sequences: [StandardKey.Save, "Ctrl+Return", "Ctrl+Enter"]
        enabled: page.shownPage && page.viewModel && !page.viewModel.saving
        onActivated: page.viewModel.save()
    }
    // Escape first closes the tag suggestions; then it leaves as Back does: it waits for a running save and
    // asks before dropping changes.
    Shortcut {
        sequence: "Escape"
        enabled: page.shownPage && page.viewModel && !page.viewModel.saving && !duplicateDialog.visible
        onActivated: page.viewModel.escape()
    }

    header: AppBar {
        title: page.viewModel ? page.viewModel.pageTitle : ""
        scrolledUnder: flick.contentY > 0
        // Edit mode leaves by the back arrow at the start, as every page does; never in the middle of a save.
        backVisible: page.viewModel && page.viewModel.editMode
        backAction: () => { if (page.viewModel) page.viewModel.leave() }
        AppButton {
            objectName: "cancelButton"
            visible: page.viewModel && !page.viewModel.editMode
            enabled: page.viewModel && !page.viewModel.saving
            flat: true
            text: L10n.catalog.teamSettingsDissolveProgressCancel
            onClicked: page.viewModel.cancel()
        }
        TonalButton {
            objectName: "saveButton"
            visible: !page.viewModel || !page.viewModel.editMode || page.viewModel.load.view === AsyncValue.ContentView
            enabled: page.viewModel && !page.viewModel.saving
            text: L10n.catalog.editorSaveButton
            // While saving, the ring takes the icon's place (a blank icon keeps its room, so the label stays put).
            iconName: page.viewModel && page.viewModel.saving ? " " : "check"
            Accessible.name: page.viewModel && page.viewModel.saving ? L10n.catalog.editorSavingSemanticLabel
                                                                    : L10n.catalog.editorSaveButton
            onClicked: page.viewModel.save()
            BusyIndicator {
                objectName: "savingIndicator"
                visible: page.viewModel && page.viewModel.saving
                running: visible
                width: 20; height: 20
                x: parent.leftPadding - 1
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // Edit mode: loading, failure, not found, then the form.
    LoadingIndicator {
        anchors.fill: parent
        visible: page.viewModel && page.viewModel.editMode && page.viewModel.load.view === AsyncValue.LoadingView
        message: L10n.catalog.editorLoadingMessage
    }
    ErrorDisplay {
        anchors.fill: parent
        visible: page.viewModel && page.viewModel.editMode && page.viewModel.load.view === AsyncValue.FailureView
        message: L10n.catalog.editorLoadError
        onRetry: page.viewModel.load.retry()
    }
    EmptyState {
        objectName: "editorNotFound"
        anchors.fill: parent
        visible: page.viewModel && page.viewModel.editMode && page.viewModel.load.view === AsyncValue.EmptyView
        iconName: "link_off"
        message: L10n.catalog.detailNotFoundMessage
    }

    Flickable {
        id: flick
        objectName: "editorForm"
        anchors.fill: parent
        visible: page.viewModel && (!page.viewModel.editMode || page.viewModel.load.view === AsyncValue.ContentView)
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.crossFadeMs } }
        contentHeight: form.implicitHeight + 2 * Theme.pageMargin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            x: (flick.width - width) / 2
            y: Theme.pageMargin
            width: Math.min(Theme.readableWidth, flick.width - 2 * Theme.pageMargin)
            spacing: 16
            enabled: page.viewModel && !page.viewModel.saving

            LinkEditorCaptureFields {
                Layout.fillWidth: true
                viewModel: page.viewModel
            }

            // Add mode: where the link is saved.
            ColumnLayout {
                objectName: "workspaceField"
                Layout.fillWidth: true
                visible: page.viewModel && page.viewModel.showWorkspaceField
                spacing: 6
                // The list of workspaces is still being read: a thin bar in place of the choice.
                ProgressBar {
                    objectName: "workspaceLoading"
                    Layout.fillWidth: true
                    visible: page.viewModel && page.viewModel.workspacesLoading
                    indeterminate: true
                    implicitHeight: 4
                }
                Text {
                    visible: page.viewModel && !page.viewModel.workspacesLoading
                    text: L10n.catalog.workspaceSaveToLabel
                    textFormat: Text.PlainText
                    font: Theme.type.titleSmall.font
                    color: Theme.scheme.onSurface
                }
                WorkspaceSelectorDropdown {
                    visible: page.viewModel && !page.viewModel.workspacesLoading
                    Layout.fillWidth: true
                    choices: page.viewModel ? page.viewModel.workspaceChoices : []
                    selectedIndex: page.viewModel ? page.viewModel.workspaceIndex : -1
                    closedLabel: page.viewModel ? page.viewModel.workspaceLabel : ""
                    closedIsTeam: page.viewModel ? page.viewModel.workspaceIsTeam : false
                    onChosen: (id) => page.viewModel.chooseWorkspace(id)
                }
            }

            LinkEditorPrivateSwitch {
                Layout.fillWidth: true
                visible: page.viewModel && page.viewModel.showPrivateSwitch
                team: page.viewModel ? page.viewModel.teamWording : false
                value: page.viewModel ? page.viewModel.isPrivate : false
                onToggled: (value) => page.viewModel.setPrivate(value)
            }

            LinkDetailLanguageField {
                Layout.fillWidth: true
                code: page.viewModel ? page.viewModel.languageCode : ""
                editable: page.viewModel ? page.viewModel.languageEditable : false
                onLanguageChosen: (code) => page.viewModel.setContentLanguage(code)
            }

            EditLinkWorkspaceSection {
                Layout.fillWidth: true
                visible: page.viewModel && page.viewModel.showMoveCopy
                canMove: page.viewModel ? page.viewModel.canMove : false
                canCopy: page.viewModel ? page.viewModel.canCopy : false
                hint: page.viewModel ? page.viewModel.moveCopyHint : ""
                onMoveRequested: page.viewModel.openMoveCopy("move")
                onCopyRequested: page.viewModel.openMoveCopy("copy")
            }

            CategorySelector {
                Layout.fillWidth: true
                choices: page.viewModel ? page.viewModel.categoryChoices : []
                currentIndex: page.viewModel ? page.viewModel.categoryIndex : 0
                loading: page.viewModel ? page.viewModel.categoriesLoading : false
                failed: page.viewModel ? page.viewModel.categoriesFailed : false
                onChosen: (index) => page.viewModel.chooseCategory(index)
            }

            TagInputField {
                Layout.fillWidth: true
                model: page.viewModel ? page.viewModel.tagInput : null
            }

            // Edit mode: processing a link that was never processed (or failed).
            ColumnLayout {
                objectName: "aiExtras"
                Layout.fillWidth: true
                visible: page.viewModel && page.viewModel.showAiExtras
                spacing: 8
                EditorSectionDivider { Layout.fillWidth: true; label: L10n.catalog.editorProcessWithAi }
                Text {
                    Layout.fillWidth: true
                    text: L10n.catalog.editorProcessWithAiHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.bodySmall.font
                    color: Theme.appColors.mutedText
                }
                TonalButton {
                    objectName: "processWithAiButton"
                    text: L10n.catalog.editorProcessWithAi
                    iconName: page.viewModel && (page.viewModel.processing || page.viewModel.saving) ? "hourglass_empty" : "auto_awesome"
                    enabled: page.viewModel && !page.viewModel.processing && !page.viewModel.saving
                    onClicked: page.viewModel.processWithAi()
                }
            }
        }
    }

    DuplicateDialog {
        id: duplicateDialog
        onAnswered: (action) => page.viewModel.answerDuplicate(action)
    }
}
