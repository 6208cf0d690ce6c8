import QtQuick
import QtQuick.Layouts
import Quillmere

// The coloured top of the detail page: category name, back button, the share / more / read-aloud /
// favourite / translate buttons with the language chip, and (for web links) the type badge and dates.
Rectangle {
    id: hero
    objectName: "detailHero"

    required property var viewModel
    signal moreRequested(point at)

    implicitHeight: 150
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: DetailStyle.heroBottomLeft }
        GradientStop { position: 0.45; color: DetailStyle.heroMiddle }
        GradientStop { position: 1.0; color: DetailStyle.heroTopRight }
    }

    Text {
        objectName: "heroCategory"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 112
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        text: hero.viewModel.categoryName
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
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
        anchors.margins: 16
        iconName: "arrow_back"
        semanticLabel: L10n.catalog.navigationBack
        onClicked: hero.viewModel.goBack()
    }

    Column {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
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
                semanticLabel: L10n.catalog.actionShare
                onClicked: hero.moreRequested(moreButton.mapToItem(null, 0, moreButton.height + 4))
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

    Row {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: 8
        spacing: 10
        visible: hero.viewModel.mode === LinkDetailViewModel.Link
        DetailTypeBadge {
            anchors.verticalCenter: parent.verticalCenter
            iconName: hero.viewModel.typeIcon
            label: hero.viewModel.typeLabel
            badgeColor: hero.viewModel.typeColor
        }
        DetailTimestamps {
            anchors.verticalCenter: parent.verticalCenter
            created: hero.viewModel.createdText
            updated: hero.viewModel.updatedText
            onHero: true
        }
    }
}
