import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// A round button showing one tinted icon from the assets, darkened while pressed.
AbstractButton {
    id: button
    // Asset path of the icon, e.g. "assets/images/back_arrow.svg".
    property string iconPath
    property color iconColor: Theme.toolIconColor
    // The size the icon is drawn at, in the middle of the button.
    property int iconSize: 24
    // The title bars' buttons stretch their icon over the whole button instead.
    property bool fillIcon: false
    // The ink under the finger; light ink on dark ground.
    property color pressedColor: Qt.rgba(0, 0, 0, 0.08)
    // The focus ring; white on dark ground.
    property color ringColor: Theme.accentColor

    Accessible.role: Accessible.Button
    focusPolicy: Qt.TabFocus

    width: 48; height: 48
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: button.fillIcon ? parent.width : implicitWidth
            height: button.fillIcon ? parent.height : implicitHeight
            sourceSize: Qt.size(button.iconSize, button.iconSize)
            source: Theme.icon(button.iconPath, button.iconColor)
        }
    }
    background: Rectangle {
        radius: Math.min(button.width, button.height) / 2
        color: button.pressed ? button.pressedColor : "transparent"
        FocusRing {
            control: button
            gap: -1
            itemRadius: parent.radius
            border.color: button.ringColor
        }
    }
}
