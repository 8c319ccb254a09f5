import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// What a link from outside the app would add, asked before anything is stored: the accounts by
// issuer and name, the entries that would be left out and why, then Cancel or Add.
ScreenOverlay {
    id: dialog
    objectName: "confirmLinkDialog"
    required property ConfirmLinkDialogModel screen
    implicitWidth: 360
    implicitHeight: content.implicitHeight + 40

    // One account: issuer in bold, name below; the texts are the link's, shown as they are.
    component AccountLine: Column {
        property string issuer
        property string name
        property string reason
        width: parent ? parent.width : 0
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: issuer !== "" ? issuer : name
            font.pixelSize: Theme.fontPx(15)
            font.weight: Font.DemiBold
            color: Theme.textColor
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: issuer !== "" && name !== ""
            textFormat: Text.PlainText
            text: name
            font.pixelSize: Theme.fontPx(14)
            color: Theme.textColor
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: reason !== ""
            text: reason !== "" ? qsTr(reason) : ""
            font.pixelSize: Theme.fontPx(13)
            color: Theme.errorColor
            wrapMode: Text.Wrap
        }
    }

    Column {
        id: content
        x: 24; y: 24
        width: parent.width - 48
        spacing: 12

        Text {
            objectName: "confirmLinkTitle"
            width: parent.width
            text: qsTr("main.confirm_link.title")
            font.pixelSize: Theme.fontPx(20)
            font.weight: Font.Bold
            color: Theme.textColor
            wrapMode: Text.WordWrap
        }

        Text {
            width: parent.width
            text: qsTr(screen.canAdd ? "main.confirm_link.from_outside" : screen.refusal)
            font.pixelSize: Theme.fontPx(14)
            color: screen.canAdd ? Theme.textColor : Theme.errorColor
            wrapMode: Text.WordWrap
        }

        Flickable {
            id: list
            width: parent.width
            height: Math.min(lines.implicitHeight, 300)
            contentHeight: lines.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            Column {
                id: lines
                width: list.width
                spacing: 10

                Repeater {
                    model: screen.accounts
                    delegate: AccountLine {
                        objectName: "confirmLinkAccount" + index
                        issuer: modelData.issuer
                        name: modelData.name
                    }
                }

                Text {
                    width: parent.width
                    visible: screen.skipped.length > 0
                    topPadding: 4
                    text: qsTr("main.confirm_link.skipped")
                    font.pixelSize: Theme.fontPx(14)
                    font.weight: Font.Medium
                    color: Theme.textColor
                    wrapMode: Text.WordWrap
                }

                Repeater {
                    model: screen.skipped
                    delegate: AccountLine {
                        objectName: "confirmLinkSkipped" + index
                        issuer: modelData.issuer
                        name: modelData.name
                        reason: modelData.reason
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 8

            Repeater {
                model: [
                    { name: "confirmLinkCancel", label: qsTr("main.cancel"), add: false },
                    { name: "confirmLinkAdd", label: qsTr("main.confirm_link.add"), add: true }
                ]
                delegate: Button {
                    id: button
                    objectName: modelData.name
                    Accessible.name: modelData.label
                    visible: !modelData.add || screen.canAdd
                    flat: true
                    focusPolicy: Qt.TabFocus
                    text: modelData.label
                    onClicked: modelData.add ? screen.confirm() : screen.cancel()
                    background: Rectangle {
                        implicitWidth: 72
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
}
