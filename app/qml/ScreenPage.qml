import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Base of every page view. The shell hands a view its route and its screen object; each view
// declares `screen` itself, typed with its screen's class, as a required property.
Page {
    property Route route

    // The page on top takes the keyboard: Tab starts from its first control, and a page that
    // reads keys itself (the PIN keypads) gets them.
    focus: true
    StackView.onActivated: forceActiveFocus()

    background: Rectangle {
        color: Theme.backgroundColor
        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
