import QtQuick 2.15
import Quorvant 1.0

// The empty list's add box: full width, 96 high, the add icon in the icon colour in its centre.
Item {
    objectName: "mainAddAccountButton"
    implicitWidth: parent ? parent.width : 0
    implicitHeight: 96

    Image {
        objectName: "mainAddAccountIcon"
        anchors.centerIn: parent
        width: 28; height: 28
        sourceSize: Qt.size(28, 28)
        source: Theme.icon("assets/images/add_icon_material.svg", Theme.accentColor)
    }
}
