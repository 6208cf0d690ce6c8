import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The page that names a new team. Enter (or the button) creates it; the team's settings page then takes
// this page's place. A guest sees an empty page.
Page {
    id: page
    objectName: "createTeamScreen"

    required property CreateTeamViewModel viewModel
    readonly property CreateTeamViewModel vm: viewModel

    background: Rectangle { color: Theme.scheme.surface }

    function submit() {
        page.vm.submit(nameField.text)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !page.vm.guest

        TeamFlowAppBar {
            Layout.fillWidth: true
            title: L10n.catalog.createTeamTitle
            hasBackAction: true
            onBackRequested: if (AppShell.router) AppShell.router.pop()
        }
        AppDivider { Layout.fillWidth: true }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: form
                width: Math.min(parent.width - 2 * Theme.pageMargin, TeamFlowStyle.formWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 32
                spacing: 12

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: TeamFlowStyle.badgeSize
                    Layout.preferredHeight: TeamFlowStyle.badgeSize
                    radius: TeamFlowStyle.badgeRadius
                    color: Theme.scheme.primaryContainer
                    LucideIcon {
                        anchors.centerIn: parent
                        iconName: "users"
                        size: TeamFlowStyle.badgeIconSize
                        color: Theme.scheme.primary
                    }
                }
                Text {
                    objectName: "createTeamHeading"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: L10n.catalog.createTeamHeading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.serifFamily
                    font.pixelSize: TeamFlowStyle.headingSize
                    font.weight: Font.Medium
                    color: Theme.scheme.onSurface
                }
                Text {
                    Layout.fillWidth: true
                    text: L10n.catalog.createTeamDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: TeamFlowStyle.hintSize
                    color: Theme.appColors.mutedText
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: L10n.catalog.createTeamNameLabel
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge.font
                    color: Theme.scheme.onSurface
                }
                AppTextField {
                    id: nameField
                    objectName: "teamNameField"
                    Layout.fillWidth: true
                    placeholderText: L10n.catalog.createTeamNameHint
                    maximumLength: page.vm.maxNameLength
                    enabled: !page.vm.busy
                    focus: true
                    onAccepted: page.submit()
                }
                // The button follows the field closely, whatever the window's height.
                Item { Layout.preferredHeight: 12 }
                TeamPrimaryButton {
                    objectName: "createTeamButton"
                    Layout.fillWidth: true
                    text: L10n.catalog.createTeamButton
                    busy: page.vm.busy
                    enabled: !page.vm.busy
                    onClicked: page.submit()
                }
            }
        }
    }
}
