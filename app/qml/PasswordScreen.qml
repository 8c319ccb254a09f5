import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The PIN entry screen: the title, the dots and the keypad; a spinner while the stored PIN is
// read, its failure's text if the read fails.
ScreenPage {
    id: page
    objectName: "passwordScreen"
    required property PasswordScreenModel screen
    readonly property bool ready: !screen.loading && !screen.failed

    // On a desktop the keyboard types the PIN too: digits (main row or keypad) and Backspace.
    Keys.onPressed: {
        if (!page.ready)
            return;
        if (event.key === Qt.Key_Backspace) {
            screen.keyboard.press(BtnTypes.BACKSPACE, "");
            event.accepted = true;
        } else if (event.text.length === 1 && event.text >= "0" && event.text <= "9") {
            screen.keyboard.press(BtnTypes.NUMBER, event.text);
            event.accepted = true;
        }
    }

    Spinner {
        objectName: "passwordLoading"
        anchors.centerIn: parent
        visible: screen.loading
        color: Theme.secondaryColor
    }

    Text {
        objectName: "passwordFailure"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: screen.failed
        text: screen.errorText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.fontPx(16)
        color: Theme.textColor
    }

    Column {
        visible: page.ready
        y: page.height / 20
        width: parent.width

        Text {
            objectName: "passwordTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("access_page.title")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.family: Theme.titleFontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.fontPx(20)
            color: Theme.textColor
        }

        PasswordDotsWidget {
            objectName: "passwordDots"
            anchors.horizontalCenter: parent.horizontalCenter
            model: screen.dots
        }

        // Said, not only shown by the emptied dots: a wrong PIN and a slow key look alike.
        Text {
            objectName: "passwordWrong"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            opacity: screen.wrongShown ? 1 : 0
            text: qsTr("access_page.wrong")
            Accessible.role: Accessible.AlertMessage
            Accessible.name: screen.wrongShown ? text : ""
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(15)
            color: Theme.errorColor
        }
    }

    PasswordKeyboard {
        objectName: "passwordKeyboard"
        visible: page.ready
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.height / 30
        keyHeight: page.height / 10
        model: screen.keyboard
    }
}
