import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Title bar with a back arrow, the title in the middle and the screen's actions at the end.
// Flat and transparent: the page shows through.
Item {
    id: bar
    property QtObject model
    default property alias actions: actionRow.data

    readonly property color iconTint: Theme.iconColor !== null && Theme.iconColor !== undefined
                                      ? Theme.iconColor : "#32454D"

    implicitWidth: parent ? parent.width : 390
    implicitHeight: model ? model.preferredHeight : 76

    Item {
        id: area
        y: bar.model ? bar.model.topInset : 5
        width: parent.width
        height: Math.min(bar.model ? bar.model.barHeight : 100, bar.height - y)

        AbstractButton {
            id: backButton
            objectName: "toolAppBarBack"
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 48; height: 48
            onClicked: if (bar.model) bar.model.back()
            contentItem: Image {
                anchors.centerIn: parent
                sourceSize: Qt.size(24, 24)
                source: Theme.icon("assets/images/back_arrow.svg", bar.iconTint)
            }
            background: Rectangle {
                radius: 24
                color: backButton.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
            }
        }

        Text {
            objectName: "toolAppBarTitle"
            anchors.centerIn: parent
            width: parent.width - 2 * Math.max(backButton.width + backButton.x, actionRow.width + 4) - 8
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: bar.model ? qsTr(bar.model.title) : ""
            font.family: "SFPro"
            font.weight: Font.Black
            font.pixelSize: 20
            color: Theme.textColor
        }

        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
