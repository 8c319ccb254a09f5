import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The settings card "ask for the PIN to approve sign-ins": the whole card toggles the switch.
AbstractButton {
    id: row
    objectName: "settingsPinToApprove"
    width: parent ? parent.width : 0
    height: Math.max(70, label.implicitHeight + 24)
    focusPolicy: Qt.TabFocus
    checkable: true
    checked: setting.checked
    onToggled: setting.checked = checked
    Accessible.role: Accessible.CheckBox
    Accessible.name: label.text
    Accessible.checkable: true
    Accessible.checked: checked

    PinToApproveSetting {
        id: setting
    }

    background: Rectangle {
        radius: 16
        color: Theme.surfaceColor
        border.width: row.activeFocus ? 2 : 0
        border.color: Theme.accentColor
    }
    contentItem: Item {
        Image {
            id: icon
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            sourceSize: Qt.size(26, 26)
            source: Theme.icon("assets/images/lock.svg", Theme.accentColor)
        }
        Text {
            id: label
            anchors.left: icon.right
            anchors.leftMargin: 16
            anchors.right: knob.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            text: qsTr("settings.pin_to_approve")
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(16)
            color: Theme.textColor
        }
        // A switch drawn in the app's colours; the card is what takes the tap.
        Rectangle {
            id: knob
            objectName: "settingsPinToApproveSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 26
            radius: 13
            color: row.checked ? Theme.accentColor : Theme.trackColor
            Rectangle {
                x: row.checked ? parent.width - width - 3 : 3
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                color: "white"
                Behavior on x {
                    NumberAnimation { duration: Theme.animationDuration }
                }
            }
        }
    }
}
