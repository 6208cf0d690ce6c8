import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmere

// Asks the user to type the agreement phrase before the account is deleted. accepted(true) only for
// "Delete everything", which is enabled while the typed text matches the phrase.
Dialog {
    id: dialog
    objectName: "deleteAccountDialog"

    property ProfileViewModel viewModel
    signal resolved(bool confirmed)
    property bool confirmed: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 480)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 16
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scheme.scrim.r, Theme.scheme.scrim.g, Theme.scheme.scrim.b, 0.4) }
    background: Rectangle { color: Theme.dialog.background; radius: Theme.dialog.radius }

    onAboutToShow: { confirmed = false; field.text = ""; field.forceActiveFocus() }
    onOpened: field.forceActiveFocus()
    onClosed: resolved(confirmed)

    header: Label {
        text: L10n.catalog.profileDeleteAccountTitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.headlineSmall.font
        color: Theme.scheme.onSurface
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: L10n.catalog.profileDeleteAccountContent
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurfaceVariant
        }
        // The instruction wraps above the field: as the field's own label a long translation ran out of the
        // dialog on a narrow window.
        Label {
            objectName: "deleteAccountPhraseHint"
            Layout.fillWidth: true
            text: L10n.catalog.format("profileDeleteAccountAgreeHint", [dialog.viewModel ? dialog.viewModel.deletePhrase : ""])
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.labelLarge.font
            color: Theme.scheme.onSurface
        }
        AppTextField {
            id: field
            objectName: "deleteAccountPhraseField"
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            placeholderText: dialog.viewModel ? dialog.viewModel.deletePhrase : ""
            Accessible.name: L10n.catalog.format("profileDeleteAccountAgreeHint", [dialog.viewModel ? dialog.viewModel.deletePhrase : ""])
        }
    }

    // Both buttons share one baseline and the dialog's padding.
    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            anchors.topMargin: 8
            spacing: 8
            AppButton {
                objectName: "deleteAccountCancel"
                Layout.alignment: Qt.AlignVCenter
                flat: true
                text: L10n.catalog.teamSettingsDissolveProgressCancel
                onClicked: { dialog.confirmed = false; dialog.close() }
            }
            AppButton {
                objectName: "deleteAccountConfirm"
                Layout.alignment: Qt.AlignVCenter
                enabled: dialog.viewModel !== null && dialog.viewModel.phraseMatches(field.text)
                text: L10n.catalog.profileDeleteAccountConfirm
                destructive: true
                onClicked: { dialog.confirmed = true; dialog.close() }
            }
        }
    }
}
