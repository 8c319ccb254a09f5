import QtQuick 2.15

// The accounts list's title bar: nothing, of size zero.
Item {
    property QtObject model
    implicitHeight: 0
    visible: false
}
