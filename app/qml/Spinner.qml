import QtQuick 2.15
import Quorvant 1.0

// An indeterminate progress arc.
Item {
    id: spinner
    property color color: Theme.secondaryColor
    property real lineWidth: 4
    implicitWidth: 40
    implicitHeight: 40

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            ctx.lineWidth = spinner.lineWidth;
            ctx.lineCap = "round";
            ctx.strokeStyle = spinner.color;
            const r = Math.min(width, height) / 2 - spinner.lineWidth;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5);
            ctx.stroke();
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
    onColorChanged: canvas.requestPaint()
}
