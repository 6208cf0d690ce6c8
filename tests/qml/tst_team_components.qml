import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "TeamComponents"
    width: 720
    height: 640
    visible: true
    when: windowShown

    Component {
        id: dangerComponent
        TeamDangerButton {
            width: 400
            iconName: "folder-input"
            text: "Dissolve workspace"
            disabledHint: "Dissolving requires an internet connection."
        }
    }
    Component {
        id: primaryComponent
        TeamPrimaryButton { width: 300; text: "Accept invite" }
    }
    Component {
        id: qrSheetComponent
        QrInviteSheet {
            link: "https://quillmere.app/join/tok-Beta_1"
            teamName: "<img src=\"https://example.com/x.png\"><b>Beta</b>"
        }
    }
    Component {
        id: actionComponent
        WorkspaceSwitcherAction { width: 120; iconName: "settings"; text: "Manage team" }
    }

    SignalSpy { id: clicks; signalName: "clicked" }

    function test_aDisabledDangerTileIgnoresClicksAndAnEnabledOneReports() {
        const tile = createTemporaryObject(dangerComponent, testCase, { enabled: false })
        clicks.target = tile
        clicks.clear()
        mouseClick(tile)
        compare(clicks.count, 0)
        tile.enabled = true
        mouseClick(tile)
        compare(clicks.count, 1)
    }

    function test_aBusyPrimaryButtonShowsItsSpinnerInsteadOfTheLabel() {
        const button = createTemporaryObject(primaryComponent, testCase)
        const spinner = findChild(button, "buttonSpinner")
        verify(!spinner.visible)
        button.busy = true
        button.enabled = false
        verify(spinner.visible)
        clicks.target = button
        clicks.clear()
        mouseClick(button)
        compare(clicks.count, 0)
    }

    function test_theQrInviteSheetDrawsTheLinkAndShowsTheTeamNameAsPlainText() {
        const sheet = createTemporaryObject(qrSheetComponent, testCase)
        sheet.open()
        tryCompare(sheet, "opened", true)
        const code = findChild(sheet, "qrCode")
        verify(code.moduleCount >= 21)
        compare(code.text, "https://quillmere.app/join/tok-Beta_1")
        const name = findChild(sheet, "qrTeamName")
        compare(name.textFormat, Text.PlainText)
        compare(name.text, "<img src=\"https://example.com/x.png\"><b>Beta</b>")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "opened", false)
    }

    function test_aGuestSeesAnEmptyQrSheet() {
        const sheet = createTemporaryObject(qrSheetComponent, testCase, { guest: true })
        sheet.open()
        tryCompare(sheet, "opened", true)
        verify(!sheet.contentItem.visible)
    }

    function test_aDisabledSwitcherActionCannotBeClicked() {
        const action = createTemporaryObject(actionComponent, testCase, { enabled: false })
        clicks.target = action
        clicks.clear()
        mouseClick(action)
        compare(clicks.count, 0)
    }
}
