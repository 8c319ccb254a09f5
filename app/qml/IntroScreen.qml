import QtQuick 2.15
import Quorvant 1.0

// The start screen's loading page: one spinner in the middle while the start decides where to go.
ScreenPage {
    objectName: "introScreen"

    Spinner {
        objectName: "introSpinner"
        anchors.centerIn: parent
        visible: !(screen && screen.failed)
        color: Theme.secondaryColor
    }

    // The storage cannot be read: the start stops here.
    Rectangle {
        objectName: "introFailure"
        anchors.centerIn: parent
        visible: !!(screen && screen.failed)
        width: 56; height: 56; radius: 28
        color: "#D32F2F"
        Text {
            anchors.centerIn: parent
            text: "!"
            color: "white"
            font.pixelSize: 32
            font.weight: Font.Bold
        }
    }
}
