import QtQuick
import QtQuick.Controls
import Quillmere

// Whether the backend has enriched a link yet, and why a pending one waits: a coloured dot ("dot") or a
// labelled box ("label"), followed by the reason. Takes no space for states that need no badge.
Item {
    id: badge
    objectName: "processingStateBadge"

    property string processingState
    property string errorText
    property string mode: "dot"
    // The pending reason's inputs (AI consent, application mode), given by the screen.
    property bool consentGranted: true
    property bool offline: false

    readonly property var facts: LinkRules.processingBadge(L10n.catalog, processingState, errorText,
                                                           mode === "label", consentGranted, offline)
    readonly property bool shown: facts.shown === true
    readonly property string shownState: shown ? facts.state : ""

    readonly property color dotColor: shownState === "failed" ? Theme.scheme.error
                                    : shownState === "processing" ? Theme.scheme.primary
                                    : shownState === "partial" ? Theme.scheme.secondary
                                    : Theme.scheme.tertiary
    readonly property color boxColor: shownState === "processing" ? Theme.scheme.primaryContainer
                                    : shownState === "failed" ? Theme.scheme.errorContainer
                                    : shownState === "partial" ? Theme.scheme.secondaryContainer
                                    : Theme.scheme.tertiaryContainer
    readonly property color foreground: shownState === "processing" ? Theme.scheme.onPrimaryContainer
                                      : shownState === "failed" ? Theme.scheme.onErrorContainer
                                      : shownState === "partial" ? Theme.scheme.onSecondaryContainer
                                      : Theme.scheme.onTertiaryContainer
    readonly property string glyph: shownState === "processing" ? "sync"
                                  : shownState === "failed" ? "error_outline"
                                  : shownState === "partial" ? "info_outline"
                                  : "schedule"

    visible: shown
    implicitWidth: shown ? row.implicitWidth : 0
    implicitHeight: shown ? Math.max(row.implicitHeight, LinkStyle.badgeHeight) : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: shown ? facts.semanticLabel : ""

    ToolTip.visible: shown && facts.tooltip.length > 0 && hover.hovered
    ToolTip.text: shown ? facts.tooltip : ""
    HoverHandler { id: hover }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Rectangle {
            objectName: "processingDot"
            visible: badge.mode !== "label"
            anchors.verticalCenter: parent.verticalCenter
            width: LinkStyle.dotSize
            height: LinkStyle.dotSize
            radius: width / 2
            color: badge.dotColor
            Accessible.ignored: true
        }
        // The labelled box only the detailed layout and the detail page show: made only there.
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: badge.mode === "label"
            visible: active
            sourceComponent: Rectangle {
                objectName: "processingLabelBox"
                width: boxRow.implicitWidth + 10
                height: LinkStyle.badgeHeight
                radius: LinkStyle.badgeRadius
                color: badge.boxColor
                Accessible.ignored: true
                Row {
                    id: boxRow
                    anchors.centerIn: parent
                    spacing: 3
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: badge.glyph
                        size: LinkStyle.badgeGlyphSize
                        color: badge.foreground
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: badge.shown ? badge.facts.label : ""
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: LinkStyle.badgeFontSize
                        color: badge.foreground
                        Accessible.ignored: true
                    }
                }
            }
        }
        Text {
            objectName: "processingReason"
            visible: text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: badge.shown ? badge.facts.reason : ""
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: LinkStyle.badgeFontSize
            color: Theme.scheme.onSurfaceVariant
            Accessible.ignored: true
        }
    }
}
