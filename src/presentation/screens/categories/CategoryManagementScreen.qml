import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The categories of the user's catalogue with their colours, icons and link counts; read-only.
Page {
    id: page
    objectName: "categoryManagementScreen"

    required property CategoryManagementViewModel viewModel

    background: Rectangle { color: Theme.scheme.surface }

    header: Rectangle {
        implicitHeight: 64
        color: Theme.appBar.background
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.gridUnit * 2
            anchors.rightMargin: Theme.gridUnit * 4
            spacing: Theme.gridUnit
            ToolButton {
                objectName: "categoriesBack"
                visible: page.StackView.view !== null && page.StackView.index > 0
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.navigationBack
                Accessible.name: L10n.catalog.navigationBack
                contentItem: Icon { name: "arrow_back"; color: Theme.scheme.onSurface }
                onClicked: AppShell.router.popPageAt(page.StackView.index)
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.gridUnit * 2
                text: L10n.catalog.categoriesTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.appBar.titleFont
                color: Theme.appBar.titleColor
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.scheme.outlineVariant
            visible: list.contentY > list.originY
        }
    }

    Item {
        anchors.fill: parent

        component BodyView: Item {
            property string key
            anchors.fill: parent
            opacity: page.viewModel.viewKey === key ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.crossFadeMs } }
        }

        BodyView {
            key: "categories-loading"
            objectName: "categoriesLoading"
            LoadingIndicator { anchors.fill: parent; message: L10n.catalog.categoriesLoadingMessage }
        }
        BodyView {
            key: "categories-error"
            objectName: "categoriesError"
            ErrorDisplay {
                anchors.fill: parent
                message: page.viewModel.errorText
                onRetry: page.viewModel.retry()
            }
        }
        BodyView {
            key: "categories-empty"
            objectName: "categoriesEmpty"
            EmptyState { anchors.fill: parent; iconName: "category"; message: L10n.catalog.categoriesEmptyState }
        }
        BodyView {
            key: "categories-list"
            objectName: "categoriesList"
            ListView {
                id: list
                objectName: "categoryList"
                anchors.fill: parent
                topMargin: Theme.gridUnit * 2
                bottomMargin: Theme.gridUnit * 2
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: page.viewModel.categories
                ScrollBar.vertical: ScrollBar {}
                delegate: CategoryTile {
                    width: Math.min(list.width, Theme.readableWidth + 2 * Theme.pageMargin)
                    x: (list.width - width) / 2
                }
            }
        }
    }
}
