import QtQuick
import QtTest
import Quillmere

TestCase {
    id: testCase
    name: "WorkspaceComponents"
    width: 480
    height: 300
    visible: true
    when: windowShown

    Component { id: rowComponent; MemberRow { width: 400 } }

    function test_memberRowShowsServerTextsAsPlainTextAndTheRemoveTargetOnlyWhenRemovable() {
        const row = createTemporaryObject(rowComponent, testCase,
                                          { label: "<img src=\"http://127.0.0.1:9/a.png\">", roleLabel: "Member", email: "  " })
        const label = findChild(row, "memberLabel")
        compare(label.textFormat, Text.PlainText)
        compare(findChild(row, "memberRoleLine").text, "Member")
        verify(!findChild(row, "memberRemove").visible)
        row.email = "a@example.com"
        row.removable = true
        compare(findChild(row, "memberRoleLine").text, "Member <a@example.com>")
        verify(findChild(row, "memberRemove").visible)
    }

    Component { id: iconComponent; LucideIcon {} }

    function test_lucideNamesAreCaseSensitive() {
        const icon = createTemporaryObject(iconComponent, testCase, { iconName: "users" })
        compare(icon.text, "people_outline")
        icon.iconName = "Users"
        compare(icon.text, "radio_button_unchecked")
    }
}
