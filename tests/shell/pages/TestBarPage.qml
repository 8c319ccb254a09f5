import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml"

// A page with the tool bar, as the other screens have it.
ScreenPage {
    objectName: "testBarPage"
    // Stands in for a screen: any object will do.
    property QtObject screen
    header: ToolAppBar {
        objectName: "testToolAppBar"
        model: screen ? screen.appBar : null
        ToolButton { objectName: "testAction"; text: "+" }
    }
}
