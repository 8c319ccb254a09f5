import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The PIN keypad: digits 1-9 in three rows, then [cancel | 0 | backspace] (PIN entry) or, when the
// model has an action label, [backspace | 0 | action] (PIN setup). Keys are spread evenly across
// each row. Every tap goes to the model, which decides whether it counts.
Item {
    id: keyboard
    property PasswordKeyboardModel model
    property real keyHeight: 84
    readonly property real keyWidth: Math.max(85, keyHeight)
    readonly property bool setupLayout: !!model && model.actionLabel !== ""
    readonly property color textColor: Theme.textColor
    readonly property color feedbackColor: Qt.rgba(Theme.accentColor.r, Theme.accentColor.g,
                                                   Theme.accentColor.b, 0.15)

    implicitWidth: 390
    implicitHeight: 4 * keyHeight

    // Left edge of key `column` (0..2) when the keys and the four gaps share the width equally.
    function keyX(column) {
        const gap = Math.max(0, (width - 3 * keyWidth) / 4);
        return gap + column * (keyWidth + gap);
    }
    function press(type, value) {
        if (model)
            model.press(type, value);
    }

    component Key: AbstractButton {
        id: key
        property int column
        width: keyboard.keyWidth
        height: keyboard.keyHeight
        x: keyboard.keyX(column)
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        background: Rectangle {
            radius: Math.min(width, height) / 2
            color: key.pressed ? keyboard.feedbackColor : "transparent"
        }
    }

    component DigitKey: Key {
        id: digitKey
        property string digit
        objectName: "key" + digit
        enabled: !!keyboard.model && keyboard.model.enabled
        onClicked: keyboard.press(BtnTypes.NUMBER, digit)
        Accessible.name: digit
        contentItem: Text {
            text: digitKey.digit
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.titleFontFamily
            font.weight: Font.Bold
            font.pixelSize: Theme.fontPx(36)
            color: keyboard.textColor
            opacity: digitKey.enabled ? 1 : 0.4
        }
    }

    component LabelKey: Key {
        id: labelKey
        property string label
        Accessible.name: label
        contentItem: Text {
            text: labelKey.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            elide: Text.ElideRight
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(18)
            color: keyboard.textColor
        }
    }

    component BackspaceKey: Key {
        id: backspaceKey
        objectName: "keyBackspace"
        enabled: !!keyboard.model && keyboard.model.enabled
        onClicked: keyboard.press(BtnTypes.BACKSPACE, "")
        Accessible.name: qsTr("accessibility.backspace")
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                sourceSize: Qt.size(32, 32)
                source: Theme.icon("assets/images/backspace.svg", keyboard.textColor)
                opacity: backspaceKey.enabled ? 1 : 0.4
            }
        }
    }

    // The lock after wrong PINs, counting down above the keys.
    Text {
        objectName: "keypadCountdown"
        anchors.bottom: parent.top
        anchors.bottomMargin: 8
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: !!keyboard.model && keyboard.model.waitSeconds > 0
        text: keyboard.model ? qsTr("access_page.wait").arg(keyboard.model.waitText) : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.family: Theme.titleFontFamily
        font.pixelSize: Theme.fontPx(16)
        color: keyboard.textColor
    }

    Column {
        anchors.fill: parent

        Repeater {
            model: [["1", "2", "3"], ["4", "5", "6"], ["7", "8", "9"]]
            Item {
                required property var modelData
                width: keyboard.width
                height: keyboard.keyHeight
                DigitKey { column: 0; digit: modelData[0] }
                DigitKey { column: 1; digit: modelData[1] }
                DigitKey { column: 2; digit: modelData[2] }
            }
        }

        Item {
            width: keyboard.width
            height: keyboard.keyHeight

            LabelKey {
                objectName: "keyCancel"
                column: 0
                visible: !keyboard.setupLayout
                label: keyboard.model ? qsTr(keyboard.model.cancelLabel) : ""
                onClicked: keyboard.press(BtnTypes.CANCEL, "")
            }
            BackspaceKey {
                column: keyboard.setupLayout ? 0 : 2
                // Without digits the place stays empty.
                visible: !!keyboard.model && keyboard.model.showBackspace
            }
            DigitKey { column: 1; digit: "0" }
            LabelKey {
                objectName: "keyNext"
                column: 2
                visible: keyboard.setupLayout
                label: keyboard.model ? qsTr(keyboard.model.actionLabel) : ""
                onClicked: keyboard.press(BtnTypes.NEXT, "")
            }
        }
    }
}
