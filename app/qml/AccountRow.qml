import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// One account of the accounts list: avatar with the initial, the status line, flag and scope,
// the identity, and the forward arrow. A dead account's texts fade out.
AbstractButton {
    id: row
    objectName: "accountRow" + index
    Accessible.role: Accessible.Button
    Accessible.name: model.scope + ", " + model.identity
    focusPolicy: Qt.TabFocus
    width: ListView.view.width - 32
    x: 16
    implicitHeight: Math.max(96, texts.implicitHeight + 32)

    // The avatar and arrow colour.
    property color tint: Theme.accentColor
    readonly property real textOpacity: model.dead ? 0.1 : 1

    background: Rectangle {
        radius: 20
        color: Theme.surfaceColor
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(0, 0, 0, row.pressed ? 0.06 : 0)
        }
        FocusRing {
            control: row
            gap: 0
            itemRadius: 20
        }
    }

    contentItem: Item {
        Rectangle {
            id: avatar
            objectName: "accountAvatar"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 56; height: 56
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.62) }
                GradientStop { position: 1; color: row.tint }
            }
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: model.initial
                color: "white"
                font.pixelSize: Theme.fontPx(26)
                font.weight: Font.Bold
            }
        }

        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 44
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                objectName: "accountStatus"
                width: parent.width
                visible: text !== ""
                text: model.status === AccountListModel.Broken ? qsTr("main.account.broken_account_short")
                    : model.status === AccountListModel.Invalid ? qsTr("main.account.invalid_account_short")
                    : model.status === AccountListModel.External ? qsTr("main.account.external_account")
                    : ""
                color: model.dead ? Theme.deadAccountColor : Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.6)
                font.pixelSize: Theme.fontPx(13)
                elide: Text.ElideRight
            }
            Row {
                width: parent.width
                spacing: 5
                opacity: row.textOpacity
                Image {
                    id: flag
                    objectName: "accountFlag"
                    visible: model.flag !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    source: model.flag !== "" ? Theme.asset(model.flag) : ""
                    sourceSize: Qt.size(24, 16)
                    width: 24; height: 16
                }
                Text {
                    objectName: "accountScope"
                    width: parent.width - (flag.visible ? flag.width + parent.spacing : 0)
                    textFormat: Text.PlainText
                    text: model.scope
                    color: Theme.textColor
                    font.pixelSize: Theme.fontPx(18)
                    font.weight: Font.Bold
                    // A long name takes a second line (larger system text) before it is cut.
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            Text {
                objectName: "accountIdentity"
                width: parent.width
                opacity: row.textOpacity
                textFormat: Text.PlainText
                // A long address takes a second line before it is cut (larger system text),
                // broken at its dots and its at sign rather than inside a word.
                text: Texts.breakable(model.identity)
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(15)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }

        Image {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            sourceSize: Qt.size(22, 22)
            source: Theme.icon("assets/images/forward_arrow.svg", row.tint)
        }
    }
}
