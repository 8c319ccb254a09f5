import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// Restoring a backup or importing another authenticator's file: choose the file, give its
// password when it has one, read what it would do, confirm.
ScreenPage {
    id: page
    objectName: "restoreScreen"
    required property RestoreScreenModel screen
    // RestoreScreen::Stage
    readonly property int choose: 0
    readonly property int askPassword: 1
    readonly property int summary: 2
    readonly property int done: 3

    header: ToolAppBar {
        model: screen.appBar
    }

    component Note: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        font.family: Theme.titleFontFamily
        font.pixelSize: Theme.fontPx(15)
        color: Theme.textColor
    }

    component Heading: Note {
        font.pixelSize: Theme.fontPx(17)
        font.weight: Font.DemiBold
        topPadding: 8
    }

    component Action: Button {
        id: action
        property string label
        width: parent ? parent.width : 0
        height: Math.max(52, actionText.implicitHeight + 20)
        focusPolicy: Qt.StrongFocus
        enabled: !screen.busy
        Accessible.name: label
        contentItem: Text {
            id: actionText
            text: action.label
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
            border.width: action.activeFocus ? 2 : 0
            border.color: Theme.accentColor
        }
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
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

            // --- Choose a file ---
            Note {
                visible: screen.stage === page.choose
                text: qsTr("settings.restore.description")
            }
            Note {
                objectName: "restoreNoFiles"
                visible: screen.stage === page.choose && screen.files.length === 0
                text: qsTr("settings.restore.no_files")
                opacity: 0.7
            }
            Repeater {
                model: screen.stage === page.choose ? screen.files : []
                delegate: AbstractButton {
                    objectName: "restoreFile" + index
                    width: body.width
                    height: Math.max(60, fileColumn.implicitHeight + 20)
                    focusPolicy: Qt.StrongFocus
                    enabled: !screen.busy
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    onClicked: screen.choose(index)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        radius: 16
                        color: Theme.surfaceColor
                        border.width: parent.activeFocus ? 2 : 0
                        border.color: Theme.accentColor
                    }
                    contentItem: Column {
                        id: fileColumn
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 10
                        Text {
                            width: body.width - 32
                            text: modelData.name
                            elide: Text.ElideMiddle
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(16)
                            color: Theme.textColor
                        }
                        Text {
                            width: body.width - 32
                            text: modelData.folder
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontPx(13)
                            color: Theme.textColor
                            opacity: 0.6
                        }
                    }
                }
            }

            // --- The file's password ---
            Note {
                visible: screen.stage === page.askPassword
                text: qsTr("settings.restore.password_for").arg(screen.chosenName)
            }
            TextField {
                id: password
                objectName: "restorePasswordField"
                visible: screen.stage === page.askPassword
                width: parent.width
                enabled: !screen.busy
                echoMode: TextInput.Password
                placeholderText: qsTr("settings.backup.password")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                font.pixelSize: Theme.fontPx(17)
                color: Theme.textColor
                placeholderTextColor: Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.5)
                leftPadding: 0
                background: Item {
                    implicitHeight: 48
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: password.activeFocus ? 2 : 1
                        color: Theme.accentColor
                    }
                }
                onVisibleChanged: if (visible) { text = ""; forceActiveFocus() }
                // Disabled while the key is derived; a wrong password is typed again at once.
                onEnabledChanged: if (enabled && visible) { selectAll(); forceActiveFocus() }
                Keys.onReturnPressed: screen.open(text)
                Keys.onEnterPressed: screen.open(text)
            }
            Action {
                objectName: "restoreOpenButton"
                visible: screen.stage === page.askPassword
                label: qsTr("settings.restore.open")
                onClicked: screen.open(password.text)
            }

            // --- What the file holds ---
            Note {
                visible: screen.stage === page.summary
                text: qsTr("settings.restore.summary_of").arg(screen.chosenName)
                font.weight: Font.Medium
            }
            Heading {
                objectName: "restoreToAddHeading"
                visible: screen.stage === page.summary
                text: qsTr("settings.restore.to_add").arg(screen.toAdd.length)
            }
            Repeater {
                model: screen.stage === page.summary ? screen.toAdd : []
                delegate: Note { text: "• " + modelData }
            }
            Heading {
                visible: screen.stage === page.summary && screen.toSkip.length > 0
                text: qsTr("settings.restore.to_skip").arg(screen.toSkip.length)
            }
            Repeater {
                model: screen.stage === page.summary ? screen.toSkip : []
                delegate: Note { text: "• " + modelData; opacity: 0.7 }
            }
            Heading {
                visible: screen.stage === page.summary && screen.keptTwice.length > 0
                text: qsTr("settings.restore.kept_twice").arg(screen.keptTwice.length)
            }
            Repeater {
                model: screen.stage === page.summary ? screen.keptTwice : []
                delegate: Note { text: "• " + modelData }
            }
            Heading {
                visible: screen.stage === page.summary && screen.cannotHold.length > 0
                text: qsTr("settings.restore.cannot_hold").arg(screen.cannotHold.length)
            }
            Repeater {
                model: screen.stage === page.summary ? screen.cannotHold : []
                delegate: Note { text: "• " + modelData.label + " — " + qsTr(modelData.reason) }
            }
            Note {
                objectName: "restoreServiceNote"
                visible: screen.stage === page.summary && screen.isBackup
                text: qsTr("settings.restore.service_accounts")
                font.pixelSize: Theme.fontPx(14)
                opacity: 0.8
            }
            Action {
                objectName: "restoreConfirmButton"
                visible: screen.stage === page.summary && screen.toAdd.length + screen.keptTwice.length > 0
                label: screen.isBackup ? qsTr("settings.restore.confirm_restore")
                                       : qsTr("settings.restore.confirm_import")
                onClicked: screen.confirm()
            }
            Action {
                objectName: "restoreAnotherButton"
                visible: screen.stage === page.summary || screen.stage === page.askPassword
                label: qsTr("settings.restore.choose_another")
                onClicked: screen.chooseAnother()
            }

            // --- Done ---
            Note {
                objectName: "restoreDone"
                visible: screen.stage === page.done
                text: qsTr("settings.restore.done").arg(screen.storedCount)
                font.weight: Font.Medium
            }
            Action {
                objectName: "restoreFinishButton"
                visible: screen.stage === page.done
                label: qsTr("settings.restore.finish")
                onClicked: screen.finish()
            }

            Text {
                objectName: "restoreError"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.Wrap
                text: screen.error !== "" ? qsTr(screen.error) : ""
                font.pixelSize: Theme.fontPx(14)
                color: Theme.errorColor
            }
            Row {
                visible: screen.busy
                spacing: 12
                Spinner {
                    objectName: "restoreSpinner"
                    width: 28
                    height: 28
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: body.width - 40
                    wrapMode: Text.Wrap
                    text: qsTr("settings.restore.working")
                    font.pixelSize: Theme.fontPx(15)
                    color: Theme.textColor
                }
            }
        }
    }
}
