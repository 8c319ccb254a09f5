import QtQuick 2.15
import Quorvant 1.0

// Where the keyboard is: a ring just outside the control that has the focus. Controls take the
// focus from the keyboard only (Tab), so a tap never leaves a ring behind, and a key that acts on
// a control always acts on the one ringed.
Rectangle {
    // The control whose focus is shown; the ring surrounds the item it is put in.
    property Item control
    // How far outside that item the ring is drawn.
    property real gap: 3
    // Corner radius of the item it surrounds.
    property real itemRadius: 0

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -gap
    radius: itemRadius > 0 ? itemRadius + gap : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.accentColor
    visible: !!control && control.activeFocus
}
