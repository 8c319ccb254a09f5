import QtQuick 2.15
import Quorvant 1.0

// The pull-down indicator of a list: follows the finger, turns once it is far enough, spins
// while the refresh runs.
Item {
    id: indicator
    // How far the list is pulled, and how far it must be for a refresh.
    property real pull: 0
    property real threshold: 80
    property bool refreshing: false
    // How far down the indicator sits (the placement is the list's).
    property real distance: 0
    property color color: Theme.accentColor
    readonly property real progress: Math.min(1, pull / threshold)

    width: 40; height: 40
    opacity: refreshing ? 1 : Math.min(1, progress * 1.5)

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.surfaceColor
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
    Canvas {
        id: arc
        anchors.fill: parent
        anchors.margins: 9
        property real sweep: indicator.refreshing ? 1.5 * Math.PI : indicator.progress * 1.7 * Math.PI
        rotation: indicator.refreshing ? 0 : indicator.progress * 270
        onSweepChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.lineWidth = 3;
            ctx.lineCap = "round";
            ctx.strokeStyle = indicator.color;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, width / 2 - 2, -Math.PI / 2, -Math.PI / 2 + Math.max(0.05, sweep));
            ctx.stroke();
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
            running: indicator.refreshing
        }
    }
}
