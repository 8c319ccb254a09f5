import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The delete confirmation: the destructive action above, cancel apart below it.
ScreenOverlay {
    id: sheet
    objectName: "deleteAccountSheet"
    required property DeleteAccountSheetModel screen
    implicitWidth: 360
    implicitHeight: actions.height + 8 + cancel.height

    AbstractButton {
        id: actions
        objectName: "deleteAccountAction"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("main.account.delete_account")
        width: parent.width
        height: 60
        focusPolicy: Qt.TabFocus
        onClicked: screen.remove()
        background: Rectangle {
            radius: 14
            color: actions.pressed ? Qt.darker(Theme.dialogBackgroundColor, 1.08) : Theme.dialogBackgroundColor
            FocusRing {
                control: actions
                gap: 0
                itemRadius: 14
            }
        }
        contentItem: Text {
            text: qsTr("main.account.delete_account")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontPx(20)
            color: Theme.destructiveColor
            elide: Text.ElideRight
        }
    }

    AbstractButton {
        id: cancel
        objectName: "deleteAccountCancel"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("access_page.cancel")
        y: actions.height + 8
        width: parent.width
        height: 60
        focusPolicy: Qt.TabFocus
        onClicked: screen.cancel()
        background: Rectangle {
            radius: 14
            color: cancel.pressed ? Qt.darker(Theme.dialogBackgroundColor, 1.08) : Theme.dialogBackgroundColor
            FocusRing {
                control: cancel
                gap: 0
                itemRadius: 14
            }
        }
        contentItem: Text {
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
