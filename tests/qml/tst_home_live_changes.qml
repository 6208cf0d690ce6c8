import QtQuick
import QtTest
import Quillmere
import QuillmereTest

// The home list over the application's own library while the theme, the interface language and the rows
// change under it: once the list has settled, the window shows every row as a list built afresh in the same
// state shows it, pixel for pixel, and the rows are drawn in the palette of the theme chosen. The pixels are
// those the window put on the screen, as the person sees them.
TestCase {
    id: testCase
    name: "HomeLiveChanges"
    width: 900
    height: 640
    visible: true
    when: windowShown

    HomeHarness { id: harness }

    Component {
        id: pageComponent
        HomePage {
            width: testCase.width
            height: testCase.height
            viewModel: harness.viewModel
        }
    }

    property Item page: null

    function init() {
        harness.open()
    }

    function cleanup() {
        if (page)
            page.destroy()
        wait(0)
        harness.close()
        harness.setDarkTheme(false)
        harness.setLanguage("en")
    }

    function showPage(rows) {
        page = pageComponent.createObject(testCase)
        verify(page !== null)
        tryVerify(() => harness.listSettled(rows), 10000, "the list read its rows")
        const list = findChild(page, "windowedLinkList")
        verify(list !== null, "the list is shown")
        tryVerify(() => list.count === rows, 5000)
        return page
    }

    // What the window shows of the list area once nothing moves any more (the cross-fades, the rows' own
    // changes).
    function settledListPixels(shownPage) {
        const area = findChild(shownPage, "homeListArea")
        let image = harness.shownPixels(area)
        for (let round = 0; round < 50; ++round) {
            wait(100)
            const next = harness.shownPixels(area)
            if (harness.samePixels(next, image))
                return next
            image = next
        }
        return image
    }

    function saveLibrary() {
        harness.saveLink("Oldest article on bread", "https://bread.example.org/a", "web", 400, ["baking"])
        harness.saveLink("Notes from the garden", "https://garden.example.org/b", "web", 12, ["garden", "outdoors"],
                         "processing")
        return harness.saveLink("Fresh page about rivers", "https://rivers.example.org/c", "web", 3, ["water"],
                                "pending")
    }

    function test_rowsFollowTheThemeTheLanguageAndTheirLinks() {
        const top = saveLibrary()
        const live = showPage(3)
        settledListPixels(live)

        // Settings (a page over this one: the list is hidden meanwhile) → Dark and Deutsch, back to the list;
        // the top link deleted from its detail page, back to the list; a file saved, which takes the top row.
        live.visible = false
        wait(50)
        harness.setDarkTheme(true)
        harness.setLanguage("de")
        wait(200)
        live.visible = true
        settledListPixels(live)
        live.visible = false
        verify(harness.deleteLink(top))
        tryVerify(() => harness.listSettled(2), 10000)
        live.visible = true
        settledListPixels(live)
        harness.saveLink("Quarterly report", "", "document_pdf", 2)
        tryVerify(() => harness.listSettled(3), 10000)
        const shown = settledListPixels(live)

        // Every row in the dark palette: light titles, dark badges.
        const list = findChild(live, "windowedLinkList")
        for (let i = 0; i < 3; ++i) {
            const row = list.itemAtIndex(i)
            verify(row !== null, "row " + i)
            verify(harness.brightestShown(findChild(row, "cardTitle")) > 0.6, "the title of row " + i + " is light")
            const badge = findChild(row, "typeLabelBadge")
            verify(harness.luminanceShown(badge, badge.width - 2, badge.height / 2) < 0.3,
                   "the type badge of row " + i + " is dark")
        }
        compare(findChild(list.itemAtIndex(0), "cardTitle").text, "Quarterly report", "the file took the top row")

        // The same state built afresh shows exactly the same pixels.
        live.destroy()
        wait(0)
        const expected = settledListPixels(showPage(3))
        verify(harness.samePixels(shown, expected), "the rows changed under the list look as rows built in that state")
    }

    // The tags saved with the link titled "Link number <i>" by the scrolling case: as many as other links have,
    // under other names, and more or fewer; a file has none.
    function tagsOfLink(i) {
        const tags = []
        for (let t = 0; i % 9 !== 4 && t < Math.floor(i / 2) % 3 + 1; ++t)
            tags.push("tag " + ((i * 3 + t) % 11))
        return tags
    }

    // Every row the list holds shows the tags of the link whose title it shows.
    function checkEveryRowsTags(list) {
        let checked = 0
        for (let index = 0; index < list.count; ++index) {
            const row = list.itemAtIndex(index)
            if (row === null)
                continue
            const title = findChild(row, "cardTitle").text
            const holder = findChild(row, "categoryAndTags")
            const shown = []
            if (holder !== null) {
                for (let c = 0; c < holder.children.length; ++c) {
                    const badge = holder.children[c]
                    if (badge.objectName === "tagBadge" && badge.visible)
                        shown.push(badge.label)
                }
            }
            compare(shown.sort(), tagsOfLink(Number(title.split(" ").pop())).sort(), "the tags of " + title)
            ++checked
        }
        verify(checked >= 5, "the list holds at least a screenful of rows")
    }

    // Scrolled a step at a time as a wheel does and by jumps, to the end and back, every row the list built for
    // one link and reused for another shows the tags of its new link, also where both have as many tags.
    function test_rowsReusedWhileScrollingShowTheirNewLinksTags() {
        const rows = 40
        for (let i = 0; i < rows; ++i) {
            const file = i % 9 === 4
            harness.saveLink("Link number " + i, file ? "" : "https://site" + (i % 7) + ".example.org/page/" + i,
                             file ? "document_pdf" : "web", rows - i, tagsOfLink(i), i % 5 === 0 ? "pending" : "")
        }
        const list = findChild(showPage(rows), "windowedLinkList")
        while (!list.atYEnd) {
            list.contentY = Math.min(list.contentY + 40, list.contentHeight - list.height + list.originY)
            wait(0)
        }
        checkEveryRowsTags(list)
        // A jump to a row, to the end, and a step at a time back to the top.
        list.positionViewAtIndex(13, ListView.Beginning)
        wait(0)
        checkEveryRowsTags(list)
        list.positionViewAtIndex(rows - 1, ListView.End)
        wait(0)
        checkEveryRowsTags(list)
        while (!list.atYBeginning) {
            list.contentY = Math.max(list.contentY - 40, list.originY)
            wait(0)
        }
        checkEveryRowsTags(list)
    }

    // A row that the list reuses for another link while it scrolls works out what its card shows once for
    // that link, not once for each of the link's values as they arrive one by one.
    function test_aReusedRowWorksOutItsCardOncePerLink() {
        const rows = 40
        for (let i = 0; i < rows; ++i) {
            const file = i % 9 === 4
            harness.saveLink("Link number " + i, file ? "" : "https://site" + (i % 7) + ".example.org/page/" + i,
                             file ? "document_pdf" : "web", rows - i, tagsOfLink(i), i % 5 === 0 ? "pending" : "")
        }
        const list = findChild(showPage(rows), "windowedLinkList")
        let links = 0
        let workedOut = 0
        // A link's values can still change while the list scrolls (a late write of the library): a shown row
        // whose link changed works out its card again, rightly.
        let changedShownRows = 0
        // The view itself may write a reused row's values a second time, the same values for the same link,
        // with no change of the model in between (seen under load, when a row is reused while the list is
        // still laying out): the card then shows nothing new. An evaluation counts when it shows other values
        // than the card showed before, so a row that gets its link's values one by one still fails.
        const shownFacts = new Map()
        list.model.dataChanged.connect((topLeft, bottomRight) => {
            for (let index = topLeft.row; index <= bottomRight.row; ++index) {
                if (list.itemAtIndex(index) !== null)
                    ++changedShownRows
            }
        })
        for (let index = 0; index < list.count; ++index) {
            const row = list.itemAtIndex(index)
            if (row === null)
                continue
            const card = findChild(row, "linkCard")
            card.linkIdChanged.connect(() => ++links)
            card.factsChanged.connect(() => {
                const facts = JSON.stringify(card.facts)
                if (shownFacts.get(card) === facts)
                    return
                shownFacts.set(card, facts)
                ++workedOut
            })
        }
        while (!list.atYEnd) {
            list.contentY = Math.min(list.contentY + 40, list.contentHeight - list.height + list.originY)
            wait(0)
        }
        checkEveryRowsTags(list)
        verify(links > 5, "rows were reused for other links")
        verify(workedOut >= links, "each reused row worked out its card for its new link")
        compare(workedOut - changedShownRows, links, "each reused row worked out its card once per link")
    }
}
