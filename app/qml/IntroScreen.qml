import QtQuick 2.15
import Quorvant 1.0

// The start screen's loading page: one spinner in the middle while the start decides where to go.
ScreenPage {
    objectName: "introScreen"
    required property IntroScreenModel screen

    Spinner {
        objectName: "introSpinner"
        anchors.centerIn: parent
        visible: !screen.failed
        color: Theme.secondaryColor
    }

    // The data cannot be read: the start stops here and says what and where.
    Rectangle {
        id: failureMark
        objectName: "introFailure"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.verticalCenter
        visible: screen.failed
        width: 56; height: 56; radius: 28
        color: Theme.errorColor
        Text {
            anchors.centerIn: parent
            text: "!"
            color: "white"
            font.pixelSize: Theme.fontPx(32)
            font.weight: Font.Bold
        }
    }

    Text {
        objectName: "introFailureText"
        visible: failureMark.visible
        anchors.top: failureMark.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: screen.failureText
        color: Theme.textColor
        font.pixelSize: Theme.fontPx(15)
    }
}
