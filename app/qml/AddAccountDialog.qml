import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The add-account choice: scan a QR code, type the code, or enter a key or link as text.
ScreenOverlay {
    id: dialog
    objectName: "addAccountDialog"
    required property AddAccountDialogModel screen
    implicitWidth: 340
    implicitHeight: content.implicitHeight + 40

    Column {
        id: content
        x: 20; y: 24
        width: parent.width - 40
        spacing: 8

        Text {
            objectName: "addAccountDialogTitle"
            width: parent.width
            bottomPadding: 8
            text: qsTr("main.camera.add_account_title")
            font.pixelSize: Theme.fontPx(20)
            font.weight: Font.Bold
            color: Theme.textColor
            wrapMode: Text.WordWrap
        }

        Repeater {
            model: [
                { name: "addAccountScan", icon: "assets/images/camera_icon.svg", label: qsTr("main.account.add_account_scan") },
                { name: "addAccountEnter", icon: "assets/images/keyboard_icon.svg", label: qsTr("main.account.add_account_enter") },
                { name: "addAccountText", icon: "assets/images/key_icon.svg", label: qsTr("main.account.add_account_text") }
            ]
            delegate: AbstractButton {
                id: option
                objectName: modelData.name
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                focusPolicy: Qt.TabFocus
                width: content.width
                // Larger text wraps a label onto more lines, and the option grows with it.
                height: Math.max(56, optionLabel.implicitHeight + 20)
                onClicked: {
                    if (index === 0)
                        screen.chooseScan();
                    else if (index === 1)
                        screen.chooseCode();
                    else
                        screen.chooseText();
                }
                background: Rectangle {
                    radius: 12
                    color: option.pressed ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(0, 0, 0, 0.03)
                    FocusRing {
                        control: option
                        gap: 0
                        itemRadius: 12
                    }
                }
                contentItem: Row {
                    spacing: 16
                    leftPadding: 12
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize: Qt.size(26, 26)
                        source: Theme.icon(modelData.icon, Theme.accentColor)
                    }
                    Text {
                        id: optionLabel
                        anchors.verticalCenter: parent.verticalCenter
                        width: option.width - 70
                        text: modelData.label
                        font.pixelSize: Theme.fontPx(16)
                        color: Theme.textColor
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }
}
