import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The service's answer to a typed code. While a successful enrollment is awaited a small
// spinner turns beside the message and only the button closes the dialog.
ScreenOverlay {
    id: dialog
    objectName: "codeConfirmDialog"
    required property CodeConfirmDialogModel screen
    implicitWidth: 340
    implicitHeight: content.implicitHeight + 32

    Column {
        id: content
        x: 24; y: 24
        width: parent.width - 48
        spacing: 16

        Text {
            width: parent.width
            text: qsTr("main.camera.add_account_title")
            font.pixelSize: Theme.fontPx(20)
            font.weight: Font.Bold
            color: Theme.textColor
            wrapMode: Text.WordWrap
        }

        Row {
            width: parent.width
            spacing: 12
            Text {
                objectName: "codeConfirmMessage"
                width: parent.width - (progress.visible ? progress.width + parent.spacing : 0)
                // The service's own words, shown as they are: markup in them is text, never
                // formatting or pictures fetched from where the service says.
                textFormat: Text.PlainText
                text: screen.message
                font.pixelSize: Theme.fontPx(15)
                color: Theme.textColor
                wrapMode: Text.WordWrap
            }
            Spinner {
                id: progress
                objectName: "codeConfirmProgress"
                visible: screen.success
                width: 15; height: 15
                lineWidth: 2
                color: Theme.secondaryColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Item {
            width: parent.width
            height: button.height
            Button {
                id: button
                objectName: "codeConfirmButton"
                Accessible.name: text
                anchors.right: parent.right
                flat: true
                focusPolicy: Qt.TabFocus
                text: screen.success ? qsTr("main.cancel") : "Ok"
                onClicked: screen.close()
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 40
                    radius: 8
                    color: button.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                    FocusRing {
                        control: button
                        gap: 0
                        itemRadius: 8
                    }
                }
                contentItem: Text {
                    text: button.text
                    font.pixelSize: Theme.fontPx(15)
                    font.weight: Font.DemiBold
                    color: Theme.accentColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
