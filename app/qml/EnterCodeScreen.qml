import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Enrollment by a typed code: one field (telephone keypad) and the add button.
ScreenPage {
    id: page
    objectName: "enterCodeScreen"
    required property EnterCodeScreenModel screen

    header: ToolAppBar {
        model: screen.appBar
    }

    // Sized by the page, so the page's implicit width does not follow the column's.
    Item {
        anchors.fill: parent

        Column {
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 6

            TextField {
                id: field
                objectName: "enrollmentCodeField"
                Accessible.name: placeholderText
                width: parent.width
                focus: true
                placeholderText: qsTr("main.account.enter_key")
                inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
                font.pixelSize: Theme.fontPx(18)
                color: Theme.textColor
                placeholderTextColor: Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.5)
                leftPadding: 0
                background: Item {
                    implicitHeight: 48
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: field.activeFocus ? 2 : 1
                        color: screen.lengthError ? Theme.errorColor : Theme.accentColor
                    }
                }
                Keys.onReturnPressed: screen.submit(text)
                Keys.onEnterPressed: screen.submit(text)
                Component.onCompleted: forceActiveFocus()
            }

            Text {
                objectName: "enrollmentCodeError"
                width: parent.width
                visible: screen.lengthError
                text: qsTr("main.account.account_key_length")
                color: Theme.errorColor
                font.pixelSize: Theme.fontPx(13)
                wrapMode: Text.Wrap
            }

            Item { width: 1; height: 18 }

            Button {
                id: addButton
                objectName: "enrollmentCodeButton"
                Accessible.name: qsTr("main.account.add_account")
                width: parent.width
                height: 52
                // Reached by Tab only: a tap leaves the focus in the field, so the keyboard stays
                // up after a refused code and the user can go on typing.
                focusPolicy: Qt.TabFocus
                onClicked: screen.submit(field.text)
                contentItem: Text {
                    text: qsTr("main.account.add_account")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.fontPx(17)
                    font.weight: Font.Medium
                    color: Theme.textColor
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 14
                    color: addButton.pressed ? Qt.darker(Theme.surfaceColor, 1.08) : Theme.surfaceColor
                    border.color: Qt.rgba(0, 0, 0, 0.06)

                    FocusRing {
                        control: addButton
                        itemRadius: 14
                    }
                }
            }
        }
    }
}
