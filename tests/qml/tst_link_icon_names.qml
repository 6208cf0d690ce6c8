import QtQuick
import QtTest
import Quillmere

// What a screen reader says for a link's stored picture is the catalogue's, in the interface language.
TestCase {
    id: testCase
    name: "LinkIconNames"
    width: 200
    height: 200
    visible: true
    when: windowShown

    Component {
        id: iconComponent
        LinkIcon { size: 32 }
    }

    function test_aStoredPictureIsNamedFromTheCatalogue_data() {
        return [
            { tag: "titled", title: "Whiteboard", key: "linkCardThumbnailSemanticLabel" },
            { tag: "untitled", title: "", key: "typeLabelPicture" }
        ]
    }

    function test_aStoredPictureIsNamedFromTheCatalogue(data) {
        const icon = createTemporaryObject(iconComponent, testCase,
                                           { title: data.title, sourceType: "image",
                                             localMediaPath: "media/whiteboard.png" })
        compare(icon.kind, "image")
        const expected = data.title.length > 0 ? L10n.catalog.format(data.key, [data.title])
                                               : L10n.catalog[data.key]
        verify(expected.length > 0)
        compare(icon.Accessible.name, expected)
        verify(!icon.Accessible.ignored)
    }
}
