import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The application frame. It mirrors the C++ navigator: pages in the StackView, overlay layers
// as popups above them. Nothing here decides where to go; it only follows the navigator.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    required property QtObject shell
    readonly property Navigator navigator: shell.navigator

    // route -> view item, route -> popup
    property var pageItems: new Map()
    property var overlayItems: new Map()

    width: 390
    height: 844
    minimumWidth: 320
    minimumHeight: 560
    visible: true
    title: "Quorvant"
    // The phone app is portrait only, upright or upside down.
    contentOrientation: Qt.PortraitOrientation
    flags: Qt.Window
    color: Theme.backgroundColor
    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontPx(14)

    palette.window: Theme.backgroundColor
    palette.windowText: Theme.textColor
    palette.text: Theme.textColor
    palette.base: Theme.surfaceColor
    palette.button: Theme.surfaceColor
    palette.buttonText: Theme.textColor
    palette.highlight: Theme.secondaryColor
    palette.highlightedText: "white"

    // The phone layout at any width: a wide desktop window centres it at its widest.
    StackView {
        id: stack
        objectName: "pageStack"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Theme.maxContentWidth)
        clip: width < parent.width
    }

    // The PIN asked for again after a time away, over everything else.
    LockOverlay {}

    Component {
        id: overlayHost
        OverlayHost {}
    }

    Shortcut {
        sequence: "Back"
        onActivated: shell.back(true)
    }
    Shortcut {
        sequence: "Esc"
        onActivated: shell.back(false)
    }

    Connections {
        target: window.navigator
        function onChanged() { window.sync() }
    }
    Component.onCompleted: sync()

    function createView(route, parentItem) {
        const component = Qt.createComponent(shell.viewUrl(route.view));
        if (component.status !== Component.Ready) {
            console.error("View " + route.view + " cannot be made: " + component.errorString());
            return null;
        }
        const item = component.createObject(parentItem, { screen: route.screen, route: route });
        if (!item)
            console.error("View " + route.view + " cannot be made: " + component.errorString());
        return item;
    }

    function sync() {
        const pages = [], overlays = [];
        for (let i = 0; i < navigator.depth; ++i) {
            const r = navigator.routeAt(i);
            (r.kind === Route.Page ? pages : overlays).push(r);
        }
        syncPages(pages);
        syncOverlays(overlays);
    }

    function syncPages(routes) {
        const wanted = [];
        for (const r of routes) {
            let item = pageItems.get(r);
            if (!item) {
                item = createView(r, stack);
                if (!item)
                    continue;
                item.visible = false;
                pageItems.set(r, item);
            }
            wanted.push(item);
        }
        const current = [];
        for (let i = 0; i < stack.depth; ++i)
            current.push(stack.get(i, StackView.DontLoad));

        switch (shell.pageChange(current, wanted)) {
        case PageChange.Clear:
            stack.clear();
            break;
        case PageChange.PushAll:
            stack.push(wanted, StackView.Immediate);
            break;
        case PageChange.PushTop:
            stack.push(wanted[wanted.length - 1]);
            break;
        case PageChange.PopTo:
            stack.pop(wanted[wanted.length - 1]);
            break;
        case PageChange.ResetQuietly:
            stack.clear(StackView.Immediate);
            stack.push(wanted, StackView.Immediate);
            break;
        case PageChange.Replace:
            stack.replace(null, wanted);
            break;
        }

        // Collected first: deleting from a Map while iterating it skips entries here, and a
        // skipped page would lose its screen with its route while the view still animates.
        const gone = [...pageItems].filter(([route]) => !routes.includes(route));
        for (const [route, item] of gone) {
            pageItems.delete(route);
            shell.retire(route, item);
            // Long enough for the exit animation of the stack.
            item.destroy(1000);
        }
    }

    function syncOverlays(routes) {
        for (const r of routes) {
            if (overlayItems.has(r))
                continue;
            const popup = overlayHost.createObject(window.contentItem, { route: r, shell: shell });
            const view = createView(r, window.contentItem);
            if (!view) {
                popup.destroy();
                continue;
            }
            // The popup takes only an item without a visual parent.
            view.parent = null;
            popup.contentItem = view;
            overlayItems.set(r, popup);
            popup.open();
        }
        const gone = [...overlayItems].filter(([route]) => !routes.includes(route));
        for (const [route, popup] of gone) {
            overlayItems.delete(route);
            shell.retire(route, popup);
            popup.removedByNavigator = true;
            popup.close();
        }
    }
}
