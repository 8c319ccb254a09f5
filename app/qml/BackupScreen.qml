import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Backing up the external accounts: the password twice, where to save, then the file. The key
// takes a moment; a spinner turns meanwhile.
ScreenPage {
    id: page
    objectName: "backupScreen"
    required property BackupScreenModel screen

    header: ToolAppBar {
        model: screen.appBar
    }

    component Field: TextField {
        id: field
        Accessible.name: placeholderText
        width: parent.width
        enabled: !screen.busy
        font.pixelSize: Theme.fontPx(17)
        color: Theme.textColor
        placeholderTextColor: Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.5)
        leftPadding: 0
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
        background: Item {
            implicitHeight: 48
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: field.activeFocus ? 2 : 1
                color: Theme.accentColor
            }
        }
    }

    component Note: Text {
        width: parent.width
        wrapMode: Text.Wrap
        font.family: Theme.titleFontFamily
        font.pixelSize: Theme.fontPx(15)
        color: Theme.textColor
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator { active: flick.contentHeight > flick.height }

        Column {
            id: body
            x: 24
            y: 16
            width: flick.width - 48
            spacing: 10

            Note {
                text: qsTr("settings.backup.description")
            }
            Field {
                id: password
                objectName: "backupPasswordField"
                placeholderText: qsTr("settings.backup.password")
                echoMode: TextInput.Password
                focus: true
                KeyNavigation.tab: repeat
                Keys.onReturnPressed: repeat.forceActiveFocus()
                Keys.onEnterPressed: repeat.forceActiveFocus()
                Component.onCompleted: forceActiveFocus()
            }
            Field {
                id: repeat
                objectName: "backupRepeatField"
                placeholderText: qsTr("settings.backup.repeat")
                echoMode: TextInput.Password
                KeyNavigation.tab: fileName
                Keys.onReturnPressed: screen.backUp(password.text, repeat.text)
                Keys.onEnterPressed: screen.backUp(password.text, repeat.text)
            }

            Item { width: 1; height: 6 }
            Note {
                text: qsTr("settings.backup.folder")
                font.pixelSize: Theme.fontPx(13)
                opacity: 0.7
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: screen.folderNames
                    delegate: AbstractButton {
                        objectName: "backupFolder" + index
                        readonly property bool chosen: index === screen.folderIndex
                        focusPolicy: Qt.TabFocus
                        enabled: !screen.busy
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData
                        Accessible.checked: chosen
                        implicitWidth: folderText.implicitWidth + 32
                        implicitHeight: Math.max(40, folderText.implicitHeight + 16)
                        onClicked: screen.folderIndex = index
                        background: Rectangle {
                            radius: height / 2
                            color: parent.chosen ? Theme.accentColor : Theme.surfaceColor
                            border.width: parent.activeFocus ? 2 : 0
                            border.color: Theme.textColor
                        }
                        contentItem: Text {
                            id: folderText
                            text: modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(15)
                            color: parent.chosen ? Theme.backgroundColor : Theme.textColor
                        }
                    }
                }
            }
            Field {
                id: fileName
                objectName: "backupFileNameField"
                placeholderText: qsTr("settings.backup.file_name")
                text: screen.fileName
                onTextEdited: screen.fileName = text
                KeyNavigation.tab: backupButton
            }

            Text {
                objectName: "backupError"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.Wrap
                text: screen.error !== "" ? qsTr(screen.error) : ""
                font.pixelSize: Theme.fontPx(14)
                color: Theme.errorColor
            }

            Item { width: 1; height: 8 }
            Button {
                id: backupButton
                objectName: "backupButton"
                width: parent.width
                height: Math.max(52, backupLabel.implicitHeight + 20)
                enabled: !screen.busy
                focusPolicy: Qt.TabFocus
                Accessible.name: backupLabel.text
                onClicked: screen.backUp(password.text, repeat.text)
                contentItem: Text {
                    id: backupLabel
                    text: qsTr("settings.backup.button")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontPx(17)
                    font.weight: Font.Medium
                    color: Theme.textColor
                }
                background: Rectangle {
                    radius: 12
                    color: Theme.surfaceColor
                    border.width: backupButton.activeFocus ? 2 : 0
                    border.color: Theme.accentColor
                }
            }

            Row {
                visible: screen.busy
                spacing: 12
                Spinner {
                    objectName: "backupSpinner"
                    width: 28
                    height: 28
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: body.width - 40
                    wrapMode: Text.Wrap
                    text: qsTr("settings.backup.working")
                    font.pixelSize: Theme.fontPx(15)
                    color: Theme.textColor
                }
            }

            Note {
                objectName: "backupDone"
                visible: screen.savedPath !== ""
                text: qsTr("settings.backup.done").arg(screen.savedCount).arg(screen.savedPath)
                font.weight: Font.Medium
            }
        }
    }
}
