import QtQuick
import Quillmere

// Shows its content only when the session is not the guest's; for the guest it is an empty, zero-size space.
// `guest` follows the application's guest mode.
Item {
    id: gate
    objectName: "workspaceGuestGate"

    default property alias content: holder.data
    property bool guest: true

    implicitWidth: guest ? 0 : holder.width
    implicitHeight: guest ? 0 : holder.height

    Item {
        id: holder
        objectName: "guestGateContent"
        width: childrenRect.width
        height: childrenRect.height
        visible: !gate.guest
        enabled: !gate.guest
    }
}
