import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml"
import Quorvant 1.0

// The shared pieces on one page: the title bar, the theme's text styles, a card, the accent.
ScreenPage {
    // Stands in for a screen: any object will do.
    property QtObject screen
    header: ToolAppBar {
        model: screen ? screen.appBar : null
        AbstractButton {
            width: 48; height: 48
            contentItem: Image {
                anchors.centerIn: parent
                sourceSize: Qt.size(24, 24)
                source: Theme.icon("assets/images/settings_icon.svg", Theme.accentColor)
            }
        }
    }
    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 16
        Text { text: qsTr("main.my_accounts"); font: Theme.displayLarge.font; color: Theme.displayLarge.color }
        Text { text: qsTr("main.access_requests.request"); font: Theme.titleLarge.font; color: Theme.titleLarge.color }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("main.camera.add_account_copy")
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
        }
        Rectangle {
            width: parent.width; height: 96; radius: 20
            color: Theme.surfaceColor
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 16; spacing: 16
                Rectangle {
                    width: 56; height: 56; radius: 16
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(Theme.accentColor.r, Theme.accentColor.g, Theme.accentColor.b, 0.62) }
                        GradientStop { position: 1; color: Theme.accentColor }
                    }
                    Text { anchors.centerIn: parent; text: "Q"; color: "white"; font.pixelSize: 24; font.weight: Font.Bold }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text { text: qsTr("main.account.external_account"); color: Theme.accentColor; font.pixelSize: 12 }
                    Text { text: "Quorvant"; color: Theme.textColor; font.pixelSize: 16; font.weight: Font.Bold }
                    Text { text: "user@example.org"; color: Theme.textColor; font.pixelSize: 14 }
                }
            }
        }
        Spinner { color: Theme.secondaryColor }
    }
}
