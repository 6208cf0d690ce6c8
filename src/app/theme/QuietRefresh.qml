import QtQuick
import Quillmere

// Pull-to-refresh without an indicator of its own: pulling the target list past its top by `threshold` and
// letting go runs refresh(); the sync progress line shows the progress.
Item {
    id: quiet

    property Flickable target
    property real threshold: 72
    signal refresh()

    visible: false

    Connections {
        target: quiet.target
        function onDragEnded() {
            if (quiet.target.verticalOvershoot < -quiet.threshold
                    || quiet.target.contentY - quiet.target.originY < -quiet.threshold)
                quiet.refresh()
        }
    }
}
