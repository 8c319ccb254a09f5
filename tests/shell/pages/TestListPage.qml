import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml"
import Quorvant 1.0

// Test page in place of the accounts list: a long scrollable list and a text in the theme.
ScreenPage {
    objectName: "testListPage"
    header: EmptyAppBar {}
    ListView {
        objectName: "testList"
        anchors.fill: parent
        model: 100
        delegate: Rectangle {
            width: ListView.view.width
            height: 60
            color: Theme.surfaceColor
            Text {
                anchors.centerIn: parent
                text: qsTr("main.my_accounts") + " " + index
                font: Theme.displayLarge.font
                color: Theme.textColor
            }
        }
    }
}
