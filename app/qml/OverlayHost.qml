import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The popup that shows one overlay layer of the navigator: a centred dialog, a bottom sheet
// across the width, or an action sheet floating above the bottom edge.
Popup {
    id: host
    property QtObject route
    property QtObject shell
    // Set when the navigator removed the layer (the popup only follows).
    property bool removedByNavigator: false

    readonly property int kind: route ? route.kind : Route.Dialog
    readonly property Item window: parent

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: route && route.dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                            : Popup.NoAutoClose

    // Sheets span the pages' width, which a wide desktop window centres.
    readonly property real laneWidth: Math.min(window.width, Theme.maxContentWidth)
    width: kind === Route.Dialog ? Math.min(window.width - 48, 340)
         : kind === Route.ActionSheet ? laneWidth - 16 : laneWidth
    height: Math.min(implicitHeight, window.height * 0.9)
    x: (window.width - width) / 2
    y: kind === Route.Dialog ? (window.height - height) / 2
     : kind === Route.ActionSheet ? window.height - height - 8 : window.height - height

    background: Item {
        visible: host.kind !== Route.ActionSheet
        Rectangle {
            anchors.fill: parent
            radius: host.kind === Route.Dialog ? 16 : 20
            color: Theme.dialogBackgroundColor
        }
        // A bottom sheet is rounded at the top only.
        Rectangle {
            visible: host.kind === Route.BottomSheet
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 20
            color: Theme.dialogBackgroundColor
        }
    }

    // The back key closes the topmost layer even where a tap outside may not; a dismissible
    // popup closes itself on it (CloseOnEscape covers Back too).
    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: host.opened && !(host.route && host.route.dismissible)
        onActivated: host.shell.back(false)
    }

    enter: Transition {
        NumberAnimation {
            property: host.kind === Route.Dialog ? "opacity" : "y"
            from: host.kind === Route.Dialog ? 0 : host.window.height
            to: host.kind === Route.Dialog ? 1 : host.y
            duration: 200
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    onClosed: {
        if (!removedByNavigator)
            shell.dismiss(route);
        // The view belongs to the window, not to the popup: it goes explicitly, after the popup,
        // which still refers to it while it is destroyed.
        const view = contentItem;
        destroy();
        view.destroy();
    }
}
