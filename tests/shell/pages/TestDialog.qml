import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml"

// An overlay whose buttons close it with a result, as the add-account choice does.
ScreenOverlay {
    objectName: "testDialog"
    // Stands in for a screen: any object will do.
    property QtObject screen
    implicitWidth: 300
    implicitHeight: 160
    Button {
        objectName: "testDialogChoice"
        anchors.centerIn: parent
        text: "QR"
        onClicked: screen.choose("QR")
    }
}
