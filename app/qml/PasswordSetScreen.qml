import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The PIN setup screen: an explanation, the two PIN fields (filled only by the keypad below,
// focused by tapping) and the keypad with Next.
ScreenPage {
    id: page
    objectName: "passwordSetScreen"
    required property PasswordSetScreenModel screen
    readonly property color textColor: Theme.textColor

    // On a desktop the keyboard types into the focused field too; Return is Next.
    Keys.onPressed: {
        if (event.key === Qt.Key_Backspace) {
            screen.keyboard.press(BtnTypes.BACKSPACE, "");
            event.accepted = true;
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            // The two fields are the page's only stops: Tab moves between them.
            screen.focusField(screen.focus === 1 ? 2 : 1);
            event.accepted = true;
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            screen.keyboard.press(BtnTypes.NEXT, "");
            event.accepted = true;
        } else if (event.text.length === 1 && event.text >= "0" && event.text <= "9") {
            screen.keyboard.press(BtnTypes.NUMBER, event.text);
            event.accepted = true;
        }
    }

    header: ToolAppBar {
        model: screen.appBar
    }

    // One PIN field: dots for the digits, a cursor while focused, the underline in the icon
    // colour (faded when not focused), the message of the last Next and the count against the
    // limit.
    component PinField: Item {
        id: field
        property int field
        property int length
        property string hint
        property string error
        readonly property bool focused: screen.focus === field.field
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr("accessibility.pin_field").replace("{hint}", hint).replace("{count}", length)

        width: parent ? parent.width : 0
        implicitHeight: 86

        // The digits as dots; the digits themselves never reach the view.
        Row {
            id: content
            objectName: field.objectName + "Text"
            readonly property int count: field.length
            anchors.left: parent.left
            anchors.bottom: underline.top
            anchors.bottomMargin: 14
            spacing: 6
            Repeater {
                model: field.length
                Rectangle {
                    width: 9
                    height: 9
                    radius: 4.5
                    color: page.textColor
                }
            }
        }
        Text {
            objectName: field.objectName + "Hint"
            anchors.left: parent.left
            anchors.bottom: underline.top
            anchors.bottomMargin: 8
            visible: field.length === 0
            text: field.hint
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(16)
            color: page.textColor
            opacity: 0.6
        }
        Rectangle {
            id: cursor
            objectName: field.objectName + "Cursor"
            x: field.length > 0 ? content.x + content.width + 4 : 0
            anchors.bottom: underline.top
            anchors.bottomMargin: 8
            width: 2
            height: 24
            color: Theme.accentColor
            visible: field.focused && blink.shown
        }
        Rectangle {
            id: underline
            y: 44
            width: parent.width
            height: field.focused ? 2 : 1
            color: Theme.accentColor
            opacity: field.focused ? 1 : 0.4
        }
        Text {
            objectName: field.objectName + "Error"
            anchors.top: underline.bottom
            anchors.topMargin: 6
            anchors.left: parent.left
            anchors.right: counter.left
            anchors.rightMargin: 8
            text: field.error
            wrapMode: Text.Wrap
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(12)
            color: page.textColor
        }
        Text {
            id: counter
            objectName: field.objectName + "Counter"
            anchors.top: underline.bottom
            anchors.topMargin: 6
            anchors.right: parent.right
            text: field.length + "/" + screen.maxLength
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(12)
            color: page.textColor
        }
        MouseArea {
            anchors.fill: parent
            onClicked: screen.focusField(field.field)
        }
        // Typing or taking the focus shows the cursor at once, as text fields do.
        onLengthChanged: blink.wake()
        onFocusedChanged: blink.wake()
    }

    Timer {
        id: blink
        property bool shown: true
        interval: 530
        repeat: true
        running: page.visible
        onTriggered: shown = !shown
        function wake() {
            shown = true;
            restart();
        }
    }

    Column {
        id: form
        x: 20
        y: page.height / 30
        width: parent.width - 40

        Text {
            objectName: "passwordSetTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("settings.password.title")
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(16)
            color: page.textColor
        }
        Item { width: 1; height: page.height / 40 }
        PinField {
            objectName: "pinField"
            field: 1
            length: screen.pinLength
            hint: qsTr("settings.password.password_prompt")
            error: screen.pinError !== "" ? qsTr(screen.pinError) : ""
        }
        PinField {
            objectName: "repeatField"
            field: 2
            length: screen.repeatLength
            hint: qsTr("settings.password.repeat_password_prompt")
            error: screen.repeatError !== "" ? qsTr(screen.repeatError) : ""
        }
        Item { width: 1; height: page.height / 30 }
    }

    PasswordKeyboard {
        objectName: "passwordSetKeyboard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.height / 50
        keyHeight: page.height / 10
        model: screen.keyboard
    }
}
