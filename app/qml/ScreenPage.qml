import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Base of every page view: the shell hands it its screen object and route.
Page {
    property QtObject screen
    property QtObject route

    background: Rectangle {
        color: Theme.backgroundColor
        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
