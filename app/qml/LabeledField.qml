import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// A text field with its label above and its message (a localisation key) below.
Column {
    id: root
    property alias field: input
    property alias text: input.text
    property string label
    property string error
    property string placeholder
    // Enter in the field.
    signal accepted()

    spacing: 2

    Text {
        width: parent.width
        text: root.label
        color: root.error !== "" ? Theme.errorColor : Theme.mutedColor
        font.pixelSize: Theme.fontPx(13)
        wrapMode: Text.Wrap
    }

    TextField {
        id: input
        objectName: root.objectName + "Input"
        Accessible.name: root.label
        width: parent.width
        placeholderText: root.placeholder
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        font.pixelSize: Theme.fontPx(17)
        color: Theme.textColor
        placeholderTextColor: Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.45)
        leftPadding: 0
        rightPadding: 0
        selectByMouse: true
        background: Item {
            implicitHeight: 42
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: input.activeFocus ? 2 : 1
                color: root.error !== "" ? Theme.errorColor : Theme.accentColor
            }
        }
        Keys.onReturnPressed: root.accepted()
        Keys.onEnterPressed: root.accepted()
    }

    Text {
        objectName: root.objectName + "Error"
        width: parent.width
        visible: root.error !== ""
        text: root.error !== "" ? qsTr(root.error) : ""
        color: Theme.errorColor
        font.pixelSize: Theme.fontPx(13)
        wrapMode: Text.Wrap
    }
}
