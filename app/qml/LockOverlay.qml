import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Quorvant 1.0

// The PIN asked for again after a time away. It covers everything, the overlays of the screen
// stack included, and leaves them as they are beneath it.
Popup {
    id: cover
    objectName: "lockOverlay"
    readonly property QtObject lock: AppLock

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    // Above every popup of the screen stack, whenever those were opened.
    z: 1000
    modal: true
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    visible: lock.locked
    enter: null
    exit: null

    background: Rectangle { color: Theme.backgroundColor }

    contentItem: Loader {
        objectName: "lockLoader"
        active: cover.lock.locked && !!cover.lock.screen
        focus: true
        // A popup opened beneath the lock (a sign-in sheet) would take the keyboard from it.
        Window.onActiveFocusItemChanged: {
            if (cover.opened && !cover.activeFocus)
                Qt.callLater(function() { if (cover.opened) cover.forceActiveFocus() })
        }
        sourceComponent: Component {
            PasswordScreen {
                screen: cover.lock.screen
            }
        }
    }
}
