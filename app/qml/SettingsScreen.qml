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
        // The current value, shown at the end of the card.
        property string value
        width: parent ? parent.width : 0
        height: Math.max(70, entryText.implicitHeight + 24)
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: value !== "" ? label + ", " + value : label
        // A card, without a ripple.
        background: Rectangle {
            radius: 16
            color: Theme.surfaceColor
            border.width: entry.activeFocus ? 2 : 0
            border.color: Theme.accentColor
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
                id: entryText
                anchors.left: entryIcon.right
                anchors.leftMargin: 16
                anchors.right: entryValue.left
                anchors.rightMargin: entryValue.visible ? 12 : 0
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                text: entry.label
                font.family: Theme.titleFontFamily
                font.pixelSize: Theme.fontPx(16)
                color: Theme.textColor
            }
            Text {
                id: entryValue
                objectName: "settingsEntryValue"
                visible: entry.value !== ""
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? Math.min(implicitWidth, parent.width * 0.4) : 0
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                text: entry.value
                font.family: Theme.titleFontFamily
                font.pixelSize: Theme.fontPx(15)
                color: Theme.accentColor
            }
        }
    }

    // Sized by the page, so that the page's own size never depends on its content; the entries
    // scroll when larger text or a small screen makes them taller than the page.
    Flickable {
        id: entries
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: entryColumn.y + entryColumn.height + 20
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        // The entry Tab reaches is scrolled into view.
        Connections {
            // No window while the page is built, or when it is drawn on its own.
            target: page.Window && page.Window.window ? page.Window.window : null
            ignoreUnknownSignals: true
            function onActiveFocusItemChanged() {
                const item = page.Window && page.Window.window ? page.Window.window.activeFocusItem : null
                if (!item || !entryColumn.contains(entryColumn.mapFromItem(item, 0, 0)))
                    return
                const top = entryColumn.mapFromItem(item, 0, 0).y + entryColumn.y
                const bottom = top + item.height
                if (top - 8 < entries.contentY)
                    entries.contentY = Math.max(0, top - 8)
                else if (bottom + 8 > entries.contentY + entries.height)
                    entries.contentY = Math.max(0, Math.min(entries.contentHeight - entries.height,
                                                            bottom + 8 - entries.height))
            }
        }

        Column {
            id: entryColumn
            x: 16
            y: 20
            width: parent.width - 32
            spacing: 12

            Entry {
                objectName: "settingsPasswordEntry"
                iconPath: "assets/images/lock.svg"
                label: screen.hasPassword ? qsTr("settings.password.remove_password")
                                                    : qsTr("settings.password.set_password")
                focus: true
                onClicked: screen.passwordTapped()
            }
            Entry {
                objectName: "settingsAutoLockEntry"
                visible: screen.hasPassword
                iconPath: "assets/images/timer.svg"
                label: qsTr("settings.auto_lock.title")
                value: qsTr(screen.autoLockText)
                onClicked: screen.autoLockTapped()
            }
            PinToApproveRow {
                visible: screen.hasPassword
            }
            Entry {
                objectName: "settingsSortEntry"
                iconPath: "assets/images/sort_icon.svg"
                label: qsTr("settings.sort.title")
                value: qsTr(screen.sortText)
                onClicked: screen.sortTapped()
            }
            Entry {
                objectName: "settingsCodesEntry"
                iconPath: "assets/images/pin_codes_icon.svg"
                label: qsTr("settings.codes_in_list.title")
                value: screen.codesInList ? qsTr("settings.codes_in_list.on") : qsTr("settings.codes_in_list.off")
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: screen.codesInList
                onClicked: screen.codesTapped()
            }
            Entry {
                objectName: "settingsExportEntry"
                visible: screen.canExport
                iconPath: "assets/images/send_to_mobile.svg"
                label: qsTr("settings.export.title")
                onClicked: screen.exportTapped()
            }
            Entry {
                objectName: "settingsBackupEntry"
                iconPath: "assets/images/backup_icon.svg"
                label: qsTr("settings.backup.title")
                onClicked: screen.backupTapped()
            }
            Entry {
                objectName: "settingsRestoreEntry"
                iconPath: "assets/images/folder_icon.svg"
                label: qsTr("settings.restore.title")
                onClicked: screen.restoreTapped()
            }
            // A save that failed (a full disk) is told, not passed over.
            Text {
                objectName: "settingsSaveError"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: screen.saveError !== "" ? qsTr(screen.saveError) : ""
                font.family: Theme.titleFontFamily
                font.pixelSize: Theme.fontPx(14)
                color: Theme.errorColor
            }
        }
    }
}
