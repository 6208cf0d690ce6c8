import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

// The application's one drop-down: the theme's field frame when closed, the plain popup surface when open,
// and every entry drawn as plain text (names come from users). No layer or shader effect anywhere, so it
// draws under the software scene graph too. `placeholder` shows while no entry is selected. A model of
// objects names its text role with `textRole`, as ComboBox does.
// `selectedIndex` is the owner's stored choice; the box always shows it: after a choice (until the owner
// stores it) and after its labels change, as they do on a language switch (ComboBox then resets its index).
ComboBox {
    id: combo

    property string placeholder
    property bool error: false
    property int selectedIndex: -1

    function showSelection() {
        currentIndex = Qt.binding(() => combo.selectedIndex)
    }

    currentIndex: selectedIndex
    onActivated: Qt.callLater(showSelection)
    onModelChanged: Qt.callLater(showSelection)
    onCountChanged: Qt.callLater(showSelection)

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.elevation: 0
    font: Theme.type.bodyMedium.font
    hoverEnabled: true
    implicitHeight: 48
    // The frame fills the box: the style's insets would draw it shorter than the text fields beside it.
    topInset: 0
    bottomInset: 0
    leftPadding: 0
    rightPadding: 0

    contentItem: Text {
        leftPadding: 12
        rightPadding: combo.indicator ? combo.indicator.width + 8 : 12
        text: combo.currentIndex >= 0 ? combo.displayText : combo.placeholder
        textFormat: Text.PlainText
        font: combo.font
        color: combo.currentIndex >= 0 ? Theme.scheme.onSurface : Theme.appColors.mutedText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        opacity: combo.enabled ? 1 : 0.38
    }

    indicator: Icon {
        x: combo.width - width - 8
        y: (combo.height - height) / 2
        name: "arrow_drop_down"
        size: 24
        color: Theme.scheme.onSurfaceVariant
        opacity: combo.enabled ? 1 : 0.38
    }

    background: AppFieldFrame {
        implicitWidth: 160
        focused: combo.visualFocus || combo.popup.visible
        hovered: combo.hovered
        error: combo.error
    }

    delegate: ItemDelegate {
        id: row
        required property int index
        required property var model
        required property var modelData
        width: ListView.view ? ListView.view.width : combo.width
        implicitHeight: 48
        highlighted: combo.highlightedIndex === index
        hoverEnabled: true
        contentItem: Text {
            text: combo.textRole.length === 0 ? row.modelData
                  : Array.isArray(combo.model) ? row.modelData[combo.textRole] : row.model[combo.textRole]
            textFormat: Text.PlainText
            font: combo.font
            color: row.index === combo.currentIndex ? Theme.scheme.primary : Theme.scheme.onSurface
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b,
                           row.down ? 0.12 : row.highlighted || row.hovered ? 0.08 : 0)
        }
    }

    popup: Popup {
        objectName: "dropDownPopup"
        y: combo.height + 2
        width: combo.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 48 * 8 + 8)
        padding: 4
        Material.theme: Theme.dark ? Material.Dark : Material.Light
        Material.elevation: 0
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: combo.delegateModel
            currentIndex: combo.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: AppPopupSurface {}
    }
}
