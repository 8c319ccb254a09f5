import QtQuick 2.15
import Quorvant 1.0

// The row of PIN dots: model.count dots, the first model.filled of them filled, tinted with the
// customer's icon colour when the customer has one.
Item {
    id: dots
    property PasswordDotsModel model
    readonly property int count: model ? model.count : 0
    readonly property int filled: model ? model.filled : 0
    readonly property bool tinted: Theme.iconColor !== null && Theme.iconColor !== undefined

    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("accessibility.pin_dots").replace("{filled}", filled).replace("{count}", count)

    implicitWidth: row.implicitWidth
    implicitHeight: 100

    function source(isFilled) {
        const path = isFilled ? "assets/images/PIN-filled.svg" : "assets/images/PIN-empty.svg";
        return tinted ? Theme.icon(path, Theme.iconColor) : Theme.asset(path);
    }

    Row {
        id: row
        anchors.centerIn: parent
        Repeater {
            model: dots.count
            Item {
                required property int index
                readonly property bool filled: index < dots.filled
                objectName: "pinDot" + index
                width: 22
                height: 18
                Image {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    sourceSize: Qt.size(18, 18)
                    source: dots.source(parent.filled)
                }
            }
        }
    }
}
