import QtQuick

// A picture of a link row (the icon's stored picture or favicon, the detailed layout's banner), read
// asynchronously and shown once it has arrived.
//
// Each list row is drawn into a layer of its own. On the software renderer such a layer repaints only the
// regions it has seen change, and a picture whose pixels arrive from the image loader's thread (or as a
// favicon's answer) is not seen as one: the row kept its empty place. So, once the frame after such a
// load has been drawn, the picture steps its opacity by an invisible amount: a change of its own region,
// which the layer repaints, now with the picture. Pictures that come from the cache need no second look.
Image {
    id: picture

    // The last load had to wait (it passed through Loading), and the step of opacity that follows it.
    property bool arrivedLate: false
    property bool stepped: false
    // The window whose next frame the step waits for.
    property var waitingOn: null

    function stepAfterFrame() {
        if (waitingOn)
            waitingOn.frameSwapped.disconnect(picture, stepAfterFrame)
        waitingOn = null
        stepped = !stepped
    }

    asynchronous: true
    visible: status === Image.Ready
    opacity: stepped ? 0.999 : 1

    onStatusChanged: {
        if (status === Image.Loading) {
            arrivedLate = true
            return
        }
        // Tied to this picture: the connection goes with it should the row go first.
        if (status === Image.Ready && arrivedLate && !waitingOn && Window.window) {
            waitingOn = Window.window
            waitingOn.frameSwapped.connect(picture, stepAfterFrame)
        }
        arrivedLate = false
    }
}
