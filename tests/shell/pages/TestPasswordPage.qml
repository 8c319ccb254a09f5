import QtQuick 2.15
import "qrc:/qml"

// Test page in place of the PIN screen.
ScreenPage {
    objectName: "testPasswordPage"
}
