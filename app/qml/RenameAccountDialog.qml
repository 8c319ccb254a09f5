import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// A new service and name for an external account. Enter saves, Escape (or Cancel) leaves it as
// it was; a label that is taken is said under the fields and the dialog stays.
ScreenOverlay {
    id: dialog
    objectName: "renameAccountDialog"
    required property RenameAccountDialogModel screen
    implicitWidth: 340
    implicitHeight: content.implicitHeight + 48

    Column {
        id: content
        x: 24; y: 24
        width: parent.width - 48
        spacing: 12

        Text {
            width: parent.width
            text: qsTr("main.account.rename_title")
            Accessible.role: Accessible.Heading
            font.pixelSize: Theme.fontPx(20)
            font.weight: Font.Bold
            color: Theme.textColor
            wrapMode: Text.WordWrap
        }

        component Field: TextField {
            width: parent.width
            color: Theme.textColor
            font.pixelSize: Theme.fontPx(16)
            leftPadding: 12
            inputMethodHints: Qt.ImhNoPredictiveText
            selectByMouse: true
            enabled: !screen.busy
            onAccepted: screen.save()
            Keys.onEscapePressed: screen.cancel()
            background: Rectangle {
                implicitHeight: 44
                radius: 10
                color: Theme.surfaceColor
                border.color: parent.activeFocus ? Theme.accentColor : Qt.rgba(0, 0, 0, 0.12)
            }
        }

        Text {
            text: qsTr("main.account.rename_issuer")
            font.pixelSize: Theme.fontPx(13)
            color: Theme.mutedColor
        }
        Field {
            id: issuerField
            objectName: "renameIssuerField"
            Accessible.name: qsTr("main.account.rename_issuer")
            text: screen.issuer
            onTextChanged: screen.issuer = text
            focus: true
            Component.onCompleted: { forceActiveFocus(); selectAll() }
            KeyNavigation.tab: nameField
        }
        Text {
            text: qsTr("main.account.rename_name")
            font.pixelSize: Theme.fontPx(13)
            color: Theme.mutedColor
        }
        Field {
            id: nameField
            objectName: "renameNameField"
            Accessible.name: qsTr("main.account.rename_name")
            text: screen.name
            onTextChanged: screen.name = text
        }

        Text {
            objectName: "renameError"
            width: parent.width
            visible: text !== ""
            text: screen.errorText !== "" ? qsTr(screen.errorText) : ""
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontPx(14)
            color: Theme.errorColor
        }

        Row {
            anchors.right: parent.right
            spacing: 8

            component DialogButton: Button {
                flat: true
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 40
                    radius: 8
                    color: parent.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                    FocusRing {
                        control: parent.parent
                        gap: 0
                        itemRadius: 8
                    }
                }
                contentItem: Text {
                    text: parent.text
                    font.pixelSize: Theme.fontPx(15)
                    font.weight: Font.DemiBold
                    color: Theme.accentColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            DialogButton {
                objectName: "renameCancel"
                text: qsTr("access_page.cancel")
                onClicked: screen.cancel()
            }
            DialogButton {
                objectName: "renameSave"
                text: qsTr("main.account.rename_save")
                enabled: !screen.busy
                onClicked: screen.save()
            }
        }
    }
}
