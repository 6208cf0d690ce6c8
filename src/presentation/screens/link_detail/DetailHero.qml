import QtQuick
import QtQuick.Shapes
import Quillmere

// The coloured top of the detail page: category name, back button, the share / more / read-aloud /
// favourite / translate buttons with the language chip, and (for web links) the type badge and dates.
Item {
    id: hero
    objectName: "detailHero"

    required property var viewModel
    // The height of the window's area under the system bars (none on the desktop).
    property real topInset: 0
    signal moreRequested(point at)

    implicitHeight: 150 + topInset
    clip: true

    // A fixed diagonal blue: dark at the bottom left, the brand blue at 45 %, light violet-blue at the top
    // right, the same in both themes.
    Shape {
        anchors.fill: parent
        Accessible.ignored: true
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: hero.height
                x2: hero.width; y2: 0
                GradientStop { position: 0.0; color: DetailStyle.heroBottomLeft }
                GradientStop { position: 0.45; color: DetailStyle.heroMiddle }
                GradientStop { position: 1.0; color: DetailStyle.heroTopRight }
            }
            startX: 0; startY: 0
            PathLine { x: hero.width; y: 0 }
            PathLine { x: hero.width; y: hero.height }
            PathLine { x: 0; y: hero.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Text {
        objectName: "heroCategory"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 112
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: hero.topInset / 2
        visible: text.length > 0
        text: hero.viewModel.categoryName
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.fontFamily
        font.pixelSize: DetailStyle.categorySize
        font.bold: true
        font.letterSpacing: 1
        color: DetailStyle.onHero
        opacity: 0.8
    }

    DetailOverlayButton {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.topMargin: hero.topInset + 16
        iconName: "arrow_back"
        semanticLabel: L10n.catalog.navigationBack
        onClicked: hero.viewModel.goBack()
    }

    Column {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 16
        anchors.topMargin: hero.topInset + 16
        spacing: 8
        Row {
            anchors.right: parent.right
            spacing: 8
            DetailOverlayButton {
                objectName: "shareButton"
                iconName: "share"
                semanticLabel: hero.viewModel.mode === LinkDetailViewModel.Link ? L10n.catalog.actionShare
                                                                               : L10n.catalog.linkShareModeDocument
                onClicked: hero.viewModel.share()
            }
            DetailOverlayButton {
                id: moreButton
                objectName: "moreButton"
                visible: hero.viewModel.hasMenu
                iconName: "more_vert"
                // Named for what it opens, not "Share": that is the button beside it.
                semanticLabel: L10n.catalog.homeMoreTooltip
                // The menu opens under the top-right buttons: 60 short of the right edge, 56 below the top.
                onClicked: hero.moreRequested(hero.mapToItem(null, hero.width - 60, hero.topInset + 56))
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            DetailOverlayButton {
                objectName: "readAloudButton"
                visible: hero.viewModel.canReadAloud
                iconName: "volume_up"
                busy: hero.viewModel.readerPreparing
                semanticLabel: L10n.catalog.articleReaderReadAloud
                onClicked: hero.viewModel.showReader()
            }
            DetailOverlayButton {
                objectName: "favoriteButton"
                iconName: hero.viewModel.favorite ? "star" : "star_border"
                // A favourite's star carries the theme's tertiary colour.
                iconColor: hero.viewModel.favorite ? Theme.scheme.tertiary : "transparent"
                semanticLabel: hero.viewModel.favorite ? L10n.catalog.actionUnfavorite : L10n.catalog.actionFavorite
                onClicked: hero.viewModel.toggleFavorite()
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            visible: hero.viewModel.showTranslate || hero.viewModel.languageChip.length > 0
            DetailOverlayButton {
                objectName: "translateButton"
                visible: hero.viewModel.showTranslate
                iconName: "translate"
                busy: hero.viewModel.translating
                selected: hero.viewModel.showingTranslation
                semanticLabel: L10n.catalog.detailTranslate
                onClicked: hero.viewModel.toggleTranslation()
            }
            DetailOverlayButton {
                objectName: "languageChip"
                visible: hero.viewModel.languageChip.length > 0
                labelText: hero.viewModel.languageChip
                tappable: false
                selected: hero.viewModel.showingTranslation
                semanticLabel: L10n.catalog.detailContentLanguage + " " + hero.viewModel.languageChip
            }
        }
    }

    // Web links only: what the link is and when it was saved and changed.
    Row {
        objectName: "heroBadgeRow"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: 8
        readonly property real availableWidth: hero.width - 16 - 112
        spacing: 10
        visible: hero.viewModel.mode === LinkDetailViewModel.Link
        DetailTypeBadge {
            id: heroBadge
            anchors.verticalCenter: parent.verticalCenter
            iconName: hero.viewModel.typeIcon
            brand: hero.viewModel.typeBrand
            label: hero.viewModel.typeLabel
            badgeColor: hero.viewModel.typeColor
        }
        DetailTimestamps {
            anchors.verticalCenter: parent.verticalCenter
            availableWidth: parent.availableWidth - heroBadge.width - parent.spacing
            created: hero.viewModel.createdText
            updated: hero.viewModel.updatedText
            onHero: true
        }
    }
}
