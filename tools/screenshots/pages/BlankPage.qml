import QtQuick 2.15
import "qrc:/qml"

// What an overlay is shown above in the screenshots.
ScreenPage {}
