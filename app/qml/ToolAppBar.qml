import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Title bar with a back arrow, the title in the middle and the screen's actions at the end.
// Flat and transparent: the page shows through.
Item {
    id: bar
    property ToolAppBarModel model
    default property alias actions: actionRow.data

    implicitWidth: parent ? parent.width : 390
    implicitHeight: model ? model.preferredHeight : 76

    Item {
        id: area
        // The bar is drawn a little below the top, up to 100 high.
        y: 5
        width: parent.width
        height: Math.min(100, bar.height - y)

        IconButton {
            id: backButton
            objectName: "toolAppBarBack"
            Accessible.name: qsTr("accessibility.back")
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            iconPath: "assets/images/back_arrow.svg"
            fillIcon: true
            onClicked: if (bar.model) bar.model.back()
        }

        Text {
            objectName: "toolAppBarTitle"
            anchors.centerIn: parent
            width: parent.width - 2 * Math.max(backButton.width + backButton.x, actionRow.width + 4) - 8
            horizontalAlignment: Text.AlignHCenter
            // Larger text on a narrow screen takes a second line rather than cutting the title.
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 2
            lineHeight: 0.95
            textFormat: Text.PlainText
            text: bar.model ? qsTr(bar.model.title) : ""
            font.family: Theme.titleFontFamily
            font.weight: Font.Black
            font.pixelSize: Theme.fontPx(20)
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
