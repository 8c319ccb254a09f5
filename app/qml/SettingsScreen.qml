import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The settings screen: the PIN entry (set or remove) and, when there is something to export,
// the export entry.
ScreenPage {
    id: page
    objectName: "settingsScreen"
    required property SettingsScreenModel screen

    header: ToolAppBar {
        model: screen.appBar
    }

    component Entry: AbstractButton {
        id: entry
        property string iconPath
        property string label
        width: parent ? parent.width : 0
        height: 70
        focusPolicy: Qt.NoFocus
        // A card, without a ripple.
        background: Rectangle {
            radius: 16
            color: Theme.surfaceColor
        }
        contentItem: Item {
            Image {
                id: entryIcon
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                sourceSize: Qt.size(26, 26)
                source: Theme.icon(entry.iconPath, Theme.accentColor)
            }
            Text {
                anchors.left: entryIcon.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: entry.label
                font.family: Theme.titleFontFamily
                font.pixelSize: 16
                color: Theme.textColor
            }
        }
    }

    // Sized by the page, so that the page's own size never depends on its content.
    Item {
        anchors.fill: parent

        Column {
            x: 16
            y: 20
            width: parent.width - 32
            spacing: 12

            Entry {
                objectName: "settingsPasswordEntry"
                iconPath: "assets/images/lock.svg"
                label: screen.hasPassword ? qsTr("settings.password.remove_password")
                                                    : qsTr("settings.password.set_password")
                onClicked: screen.passwordTapped()
            }
            Entry {
                objectName: "settingsExportEntry"
                visible: screen.canExport
                iconPath: "assets/images/send_to_mobile.svg"
                label: qsTr("settings.export.title")
                onClicked: screen.exportTapped()
            }
            // A save that failed (a full disk) is told, not passed over.
            Text {
                objectName: "settingsSaveError"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: screen.saveError !== "" ? qsTr(screen.saveError) : ""
                font.family: Theme.titleFontFamily
                font.pixelSize: 14
                color: Theme.errorColor
            }
        }
    }
}
