import QtQuick
import QtQuick.Layouts
import Quillmere

// One skeleton row of the link list by view mode ("compact", "normal", "detailed"), shimmering.
ShimmerLoading {
    id: card

    property string viewMode: "normal"

    implicitHeight: viewMode === "compact" ? 44 : viewMode === "detailed" ? 104 : 76
    implicitWidth: 360

    Loader {
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: card.viewMode === "compact" ? compact : card.viewMode === "detailed" ? detailed : normal
    }

    Component {
        id: compact
        RowLayout {
            spacing: 24
            SkeletonBox { shimmer: card; Layout.fillWidth: true; implicitHeight: 14; radius: 4 }
            SkeletonBox { shimmer: card; implicitWidth: 40; implicitHeight: 12; radius: 4 }
        }
    }
    Component {
        id: normal
        ColumnLayout {
            spacing: 8
            SkeletonBox { shimmer: card; implicitWidth: 200; implicitHeight: 16; radius: 4 }
            RowLayout {
                spacing: 12
                SkeletonBox { shimmer: card; Layout.fillWidth: true; implicitHeight: 12; radius: 4 }
                SkeletonBox { shimmer: card; implicitWidth: 60; implicitHeight: 24; radius: 12 }
            }
        }
    }
    Component {
        id: detailed
        RowLayout {
            spacing: 12
            SkeletonBox { shimmer: card; implicitWidth: 72; implicitHeight: 72; radius: 8; Layout.alignment: Qt.AlignTop }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 8
                SkeletonBox { shimmer: card; implicitWidth: 180; implicitHeight: 16; radius: 4 }
                SkeletonBox { shimmer: card; Layout.fillWidth: true; implicitHeight: 12; radius: 4 }
                Row {
                    spacing: 8
                    SkeletonBox { shimmer: card; width: 48; height: 20; radius: 10 }
                    SkeletonBox { shimmer: card; width: 48; height: 20; radius: 10 }
                }
                SkeletonBox { shimmer: card; implicitWidth: 50; implicitHeight: 10; radius: 4 }
            }
        }
    }
}
