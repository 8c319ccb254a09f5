import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The auto-lock times, the chosen one marked; cancel apart below them.
ScreenOverlay {
    id: sheet
    objectName: "autoLockSheet"
    required property AutoLockSheetModel screen
    implicitWidth: 360
    implicitHeight: list.height + 8 + cancel.height

    component Choice: AbstractButton {
        id: choice
        property string label
        property bool chosen
        width: parent ? parent.width : 0
        height: Math.max(52, choiceText.implicitHeight + 16)
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: chosen
        background: Rectangle {
            color: choice.pressed || choice.activeFocus ? Qt.darker(Theme.dialogBackgroundColor, 1.08)
                                                         : "transparent"
        }
        contentItem: Text {
            id: choiceText
            text: choice.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontPx(18)
            font.weight: choice.chosen ? Font.DemiBold : Font.Normal
            color: choice.chosen ? Theme.accentColor : Theme.textColor
        }
    }

    Rectangle {
        id: list
        width: parent.width
        height: choices.height
        radius: 14
        color: Theme.dialogBackgroundColor
        clip: true

        Column {
            id: choices
            width: parent.width
            Text {
                objectName: "autoLockTitle"
                width: parent.width
                topPadding: 14
                bottomPadding: 4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr(screen.title)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontPx(14)
                color: Theme.mutedColor
            }
            Repeater {
                model: screen.choices
                Choice {
                    required property var modelData
                    required property int index
                    objectName: screen.choicePrefix + modelData.seconds
                    label: qsTr(modelData.text)
                    chosen: modelData.seconds === screen.current
                    focus: chosen
                    onClicked: screen.choose(modelData.seconds)
                }
            }
        }
    }

    AbstractButton {
        id: cancel
        objectName: "autoLockCancel"
        y: list.height + 8
        width: parent.width
        height: Math.max(60, cancelText.implicitHeight + 16)
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: cancelText.text
        onClicked: screen.cancel()
        background: Rectangle {
            radius: 14
            color: cancel.pressed || cancel.activeFocus ? Qt.darker(Theme.dialogBackgroundColor, 1.08)
                                                        : Theme.dialogBackgroundColor
        }
        contentItem: Text {
            id: cancelText
            text: qsTr("access_page.cancel")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontPx(20)
            font.weight: Font.DemiBold
            color: Theme.accentColor
            elide: Text.ElideRight
        }
    }
}
