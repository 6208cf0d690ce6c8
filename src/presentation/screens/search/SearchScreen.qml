import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The full-screen search: the query field in the bar, the results of the current workspace scope below.
Page {
    id: page
    objectName: "searchScreen"

    required property SearchViewModel viewModel
    // The page's keys act only while it is the page shown (a link's page may be opened over it).
    readonly property bool shownPage: StackView.view === null || StackView.status === StackView.Active
    // Ctrl+F takes this page's own field; the window answers its other keys.
    readonly property var ownKeys: ["find"]

    background: Rectangle { color: Theme.scheme.surface }

    header: Rectangle {
        implicitHeight: 64
        color: Theme.appBar.background
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.gridUnit * 2
            anchors.rightMargin: Theme.gridUnit * 2
            spacing: Theme.gridUnit
            ToolButton {
                id: back
                objectName: "searchBack"
                visible: page.StackView.view !== null && page.StackView.index > 0
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.navigationBack
                Accessible.name: L10n.catalog.navigationBack
                contentItem: Icon { name: "arrow_back"; color: Theme.scheme.onSurface }
                onClicked: AppShell.router.popPageAt(page.StackView.index)
            }
            Icon {
                Layout.leftMargin: Theme.gridUnit * 3
                visible: !back.visible
                name: "search"
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                text: page.viewModel.initialQuery
                placeholderText: L10n.catalog.homeSearchHint
                placeholderTextColor: Theme.scheme.onSurfaceVariant
                color: Theme.scheme.onSurface
                font: Theme.type.bodyLarge.font
                maximumLength: page.viewModel.maxQueryLength
                selectByMouse: true
                selectionColor: Theme.scheme.primary
                selectedTextColor: Theme.scheme.onPrimary
                Accessible.name: L10n.catalog.searchSemanticLabel
                background: Item {}
                onTextEdited: page.viewModel.query = text
                Component.onCompleted: forceActiveFocus()
            }
            ToolButton {
                objectName: "searchClear"
                visible: page.viewModel.clearVisible
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.clearSearchTooltip
                Accessible.name: L10n.catalog.clearSearchTooltip
                contentItem: Icon { name: "close"; color: Theme.scheme.onSurfaceVariant }
                onClicked: {
                    page.viewModel.clear()
                    field.forceActiveFocus()
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.scheme.outlineVariant
        }
    }

    // The field follows the shared query when something else changes it (clearing, cutting).
    Connections {
        target: page.viewModel
        function onQueryChanged() {
            if (field.text !== page.viewModel.query)
                field.text = page.viewModel.query
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: page.shownPage
        onActivated: field.forceActiveFocus()
    }

    // A newer query runs while the results shown stay: a quiet line at the top, no spinner over them.
    MovingDots {
        objectName: "searchProgress"
        z: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 3
        visible: page.viewModel.searching
        running: visible
    }

    // One view per kind of body; the current one fades in over the last.
    Item {
        id: body
        anchors.fill: parent

        component BodyView: Item {
            property string key
            anchors.fill: parent
            opacity: page.viewModel.viewKey === key ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.crossFadeMs } }
        }

        BodyView {
            key: "search-prompt"
            objectName: "searchPrompt"
            EmptyState { anchors.fill: parent; iconName: "search"; message: L10n.catalog.searchPromptEmpty }
        }
        BodyView {
            key: "search-loading"
            objectName: "searchLoading"
            LoadingIndicator { anchors.fill: parent; message: L10n.catalog.searchLoadingMessage }
        }
        BodyView {
            key: "search-error"
            objectName: "searchError"
            ErrorDisplay {
                anchors.fill: parent
                message: L10n.catalog.searchErrorMessage
                onRetry: page.viewModel.retry()
            }
        }
        BodyView {
            key: "search-empty"
            objectName: "searchEmpty"
            EmptyState { anchors.fill: parent; iconName: "search_off"; message: L10n.catalog.homeSearchEmptyState }
        }
        BodyView {
            key: "search-results"
            objectName: "searchResults"
            WindowedLinkList {
                id: results
                objectName: "searchResultList"
                anchors.fill: parent
                windowedModel: page.viewModel.windowedResults
                viewMode: page.viewModel.viewModeIndex
                consentGranted: page.viewModel.consentGranted
                offline: page.viewModel.offlineMode
                longPressEnabled: false
                bottomSpace: Theme.pageMargin
                onLinkClicked: (linkId) => page.viewModel.openLink(linkId)
            }
        }
    }
}
