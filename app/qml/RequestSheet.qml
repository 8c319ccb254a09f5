import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The approval sheet: the request's message above the Approve and Deny tiles, or a single
// outcome tile when the request was decided beforehand. Only as tall as its content.
ScreenOverlay {
    id: sheet
    objectName: "requestSheet"
    required property RequestSheetModel screen
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 40

    // The customer's card colour (white without one), rounded at the top like the popup.
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: screen.backgroundColor
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 20
            color: parent.color
        }
    }

    component Tile: AbstractButton {
        id: tile
        property color tileColor
        property string glyph
        property string label
        Accessible.role: Accessible.Button
        Accessible.name: label
        width: sheet.width / 2 - 26
        height: 100
        background: Rectangle {
            radius: 16
            color: tile.pressed ? Qt.darker(tile.tileColor, 1.1) : tile.tileColor
        }
        contentItem: Column {
            spacing: 6
            topPadding: 14
            // A check mark or a cross, drawn as text so it needs no image.
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tile.glyph === "check" ? "\u2713" : "\u2715"
                font.pixelSize: 36
                color: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: tile.width - 12
                horizontalAlignment: Text.AlignHCenter
                text: tile.label
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: "white"
                elide: Text.ElideRight
            }
        }
    }

    Column {
        id: column
        y: 12
        width: parent.width
        spacing: 16

        Image {
            objectName: "requestSheetArrow"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/top_arrow_material.svg"
            sourceSize: Qt.size(36, 12)
            width: 36
            height: 12
        }

        Text {
            objectName: "requestSheetMessage"
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.bold: true
            color: Theme.textColor
            textFormat: Text.PlainText
            text: screen.message
        }

        Row {
            visible: !screen.preDecided
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 26
            Tile {
                objectName: "requestSheetApprove"
                tileColor: Theme.approveColor
                glyph: "check"
                label: screen.allowText
                onClicked: screen.approve()
            }
            Tile {
                objectName: "requestSheetDeny"
                tileColor: Theme.denyColor
                glyph: "cross"
                label: screen.denyText
                onClicked: screen.deny()
            }
        }

        Tile {
            objectName: "requestSheetOutcome"
            visible: screen.preDecided
            enabled: false
            anchors.horizontalCenter: parent.horizontalCenter
            tileColor: screen.outcomeColor
            glyph: screen.outcomeIcon
            label: screen.outcomeText
        }
    }
}
