import QtQuick
import QtTest
import Quillmere

// A link's stored picture is drawn in its round icon once it has loaded, the first time it is asked for
// (read on the image loader's thread) as well as from the cache, also inside a row of the link list.
TestCase {
    id: testCase
    name: "LinkIconPicture"
    width: 640
    height: 480
    visible: true
    when: windowShown

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
    }

    Component {
        id: iconComponent
        LinkIcon {
            x: 50; y: 50
            size: 64
            title: "Red"
            sourceType: "image"
            localMediaPath: "media/solid-red.png"
        }
    }

    ListModel {
        id: rows
        dynamicRoles: true
    }

    Component {
        id: listComponent
        WindowedLinkList {
            width: 600
            height: 440
            windowedModel: rows
        }
    }

    function redAt(x, y) {
        const c = grabImage(testCase).pixel(x, y)
        return c.r > 0.8 && c.g < 0.2 && c.b < 0.2
    }

    function test_theStoredPictureIsDrawn_data() {
        return [{ tag: "first load" }, { tag: "from the cache" }]
    }

    function test_theStoredPictureIsDrawn(data) {
        const icon = createTemporaryObject(iconComponent, testCase)
        compare(icon.kind, "image")
        const picture = findChild(icon, "iconPicture")
        verify(picture)
        tryCompare(picture, "status", Image.Ready, 5000)
        tryVerify(() => redAt(82, 82), 3000, "the loaded picture is drawn")
    }

    function test_theStoredPictureIsDrawnInAListRow_data() {
        return [{ tag: "compact", viewMode: 0 }, { tag: "normal", viewMode: 1 }, { tag: "detailed", viewMode: 2 }]
    }

    function test_theStoredPictureIsDrawnInAListRow(data) {
        rows.clear()
        const link = { title: "Whiteboard photo", url: "", sourceType: "image",
                       localMediaPath: "media/solid-red-" + data.tag + ".png", remoteMediaPath: "", originalFileName: "",
                       isPrivate: false, createdAt: new Date(), processingState: "completed", processingError: "",
                       tags: [], syncBlockedReason: undefined, categoryId: "", categoryName: "", saverInitials: "" }
        // The row's card as a WindowedLinkModel gives it.
        rows.append({ linkId: "p" + data.viewMode, card: LinkRules.row(L10n.catalog, link) })
        const list = createTemporaryObject(listComponent, testCase, { viewMode: data.viewMode })
        tryVerify(() => list.count === 1)
        const row = list.itemAtIndex(0)
        verify(row)
        const picture = findChild(row, "iconPicture")
        verify(picture, "the row shows the stored picture")
        tryCompare(picture, "status", Image.Ready, 5000)
        const centre = picture.mapToItem(testCase, picture.width / 2, picture.height / 2)
        tryVerify(() => redAt(centre.x, centre.y), 3000, "the loaded picture is drawn in the row")
    }
}
