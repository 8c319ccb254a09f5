import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// QR scanning: the live picture full screen under two dark bands, the title and a close button.
// Without a camera the screen says so and takes the code from the clipboard (a picture or a link,
// also Ctrl+V), from a picture file chosen with the keyboard, or dropped on the window.
ScreenPage {
    id: page
    objectName: "scanQrScreen"
    required property ScanQrScreenModel screen
    // The chooser is open; a screen that has been shown a folder already opens with it.
    property bool picking: screen.pickerFolder !== ""

    background: Rectangle { color: screen.noCamera ? Theme.backgroundColor : "black" }

    CameraPreview {
        id: preview
        objectName: "cameraPreview"
        anchors.fill: parent
        visible: !!screen.controller && (!screen.noCamera || hasPicture)
        controller: screen.controller
    }

    // With no camera and nothing shown yet, the middle says what can be dropped here.
    Column {
        objectName: "scanNoCameraHint"
        visible: screen.noCamera && !preview.visible && !page.picking
        anchors.centerIn: parent
        anchors.verticalCenterOffset: (page.topBandHeight - bottomBand.height) / 2
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            sourceSize: Qt.size(56, 56)
            source: Theme.icon("assets/images/image_icon.svg", dropArea.containsDrag ? Theme.accentColor : Theme.mutedColor)
        }
        Text {
            width: parent.width
            text: qsTr("main.camera.drop_here")
            color: Theme.textColor
            font.pixelSize: Theme.fontPx(16)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }

    // Pictures and link text dragged onto the window are taken like chosen or pasted ones.
    DropArea {
        id: dropArea
        objectName: "scanDropArea"
        anchors.fill: parent
        onDropped: (drop) => {
            screen.takeDrop(drop.hasUrls ? drop.urls : [], drop.hasText ? drop.text : "");
            drop.accept();
        }
    }

    Shortcut {
        sequences: [StandardKey.Paste]
        enabled: !page.picking
        onActivated: screen.pasteFromClipboard()
    }

    // Over the camera picture the title sits low in a tall band; over the picture chooser there
    // is no picture to frame, and the band is only as tall as the title row.
    readonly property real titleTop: picking ? 12 : 70
    readonly property real topBandHeight: picking ? titleRow.y + titleRow.height + 12 : 120

    Rectangle {
        objectName: "scanTopBand"
        width: parent.width
        height: page.topBandHeight
        color: Theme.scrimColor
    }

    Rectangle {
        id: bottomBand
        objectName: "scanBottomBand"
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.max(170, bandColumn.implicitHeight + 32)
        color: Theme.scrimColor

        Column {
            id: bandColumn
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 14

            Text {
                objectName: "scanHint"
                width: parent.width
                text: qsTr(screen.noCamera ? "main.camera.no_camera" : "main.camera.add_account_copy")
                color: "white"
                font.pixelSize: Theme.fontPx(18)
                font.weight: Font.Medium
                lineHeight: 1.4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            Text {
                objectName: "scanMessage"
                width: parent.width
                visible: screen.message !== ""
                text: screen.message !== "" ? qsTr(screen.message) : ""
                color: "#FFD54F"
                font.pixelSize: Theme.fontPx(14)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            // Side by side where they fit, one under the other where they do not.
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, pickButton.width + pasteButton.width + spacing)
                spacing: 10
                AbstractButton {
                    id: pickButton
                    objectName: "scanPickImage"
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("main.camera.pick_image")
                    visible: screen.offersImageFiles
                    focusPolicy: Qt.TabFocus
                    width: Math.min(bandColumn.width, pickRow.implicitWidth + 32)
                    height: 44
                    onClicked: {
                        screen.browse("");
                        page.picking = true;
                    }
                    background: Rectangle {
                        radius: 22
                        color: pickButton.pressed ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.18)
                        FocusRing {
                            control: pickButton
                            itemRadius: 22
                            border.color: "white"
                        }
                    }
                    contentItem: Item {
                        Row {
                            id: pickRow
                            anchors.centerIn: parent
                            spacing: 10
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                sourceSize: Qt.size(22, 22)
                                source: Theme.icon("assets/images/image_icon.svg", "white")
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("main.camera.pick_image")
                                color: "white"
                                font.pixelSize: Theme.fontPx(16)
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
                AbstractButton {
                    id: pasteButton
                    objectName: "scanPaste"
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("main.camera.paste")
                    focusPolicy: Qt.TabFocus
                    width: Math.min(bandColumn.width, pasteRow.implicitWidth + 32)
                    height: 44
                    onClicked: screen.pasteFromClipboard()
                    background: Rectangle {
                        radius: 22
                        color: pasteButton.pressed ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.18)
                        FocusRing {
                            control: pasteButton
                            itemRadius: 22
                            border.color: "white"
                        }
                    }
                    contentItem: Item {
                        Row {
                            id: pasteRow
                            anchors.centerIn: parent
                            spacing: 10
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                sourceSize: Qt.size(22, 22)
                                source: Theme.icon("assets/images/paste_icon.svg", "white")
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("main.camera.paste")
                                color: "white"
                                font.pixelSize: Theme.fontPx(16)
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
        }
    }

    Item {
        id: titleRow
        objectName: "scanTitleRow"
        x: 22
        y: page.titleTop
        width: parent.width - 22 - 20
        height: 40

        Text {
            objectName: "scanTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - closeButton.width - 12
            text: qsTr("main.camera.add_account_title")
            color: "white"
            font.pixelSize: Theme.fontPx(22)
            font.weight: Font.Medium
            elide: Text.ElideRight
        }

        IconButton {
            id: closeButton
            objectName: "scanCloseButton"
            Accessible.name: qsTr("accessibility.close")
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 40; height: 40
            iconPath: "assets/images/close_icon.svg"
            iconColor: "white"
            iconSize: 30
            pressedColor: Qt.rgba(1, 1, 1, 0.25)
            ringColor: "white"
            onClicked: screen.close()
        }
    }

    // The picture chooser, between the bands.
    Rectangle {
        id: picker
        objectName: "imagePicker"
        visible: page.picking
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: bottomBand.top }
        anchors.topMargin: page.topBandHeight
        color: Theme.dialogBackgroundColor

        Item {
            id: pickerHeader
            width: parent.width
            height: 48 + filterBox.height
            Text {
                y: 0
                height: 48
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 72
                // Folder and file names are the disk's, shown as they are.
                textFormat: Text.PlainText
                text: screen.pickerFolder
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(14)
                elide: Text.ElideLeft
                verticalAlignment: Text.AlignVCenter
            }
            // Typing filters the list; Enter opens a typed path or the one picture left.
            Item {
                id: filterBox
                y: 48
                x: 16
                width: parent.width - 32
                height: 46
                TextField {
                    id: pickerField
                    objectName: "imagePickerFilter"
                    Accessible.name: qsTr("main.camera.picker_filter")
                    anchors.fill: parent
                    placeholderText: qsTr("main.camera.picker_filter")
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    font.pixelSize: Theme.fontPx(15)
                    color: Theme.textColor
                    placeholderTextColor: Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.45)
                    leftPadding: 0
                    selectByMouse: true
                    text: screen.pickerFilter
                    onTextEdited: screen.pickerFilter = text
                    background: Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: pickerField.activeFocus ? 2 : 1
                        color: Theme.accentColor
                    }
                    function openTyped() {
                        const folder = screen.pickerFolder;
                        if (screen.openTyped(text) && screen.pickerFolder === folder)
                            page.picking = false;
                    }
                    Keys.onReturnPressed: openTyped()
                    Keys.onEnterPressed: openTyped()
                    Keys.onEscapePressed: (event) => {
                        page.picking = false;
                        pickButton.forceActiveFocus(Qt.TabFocusReason);
                    }
                }
            }
            AbstractButton {
                id: pickerClose
                objectName: "imagePickerClose"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("accessibility.close")
                focusPolicy: Qt.TabFocus
                anchors.right: parent.right
                anchors.rightMargin: 8
                y: 4
                width: 40; height: 40
                onClicked: {
                    // Closed from the keyboard: the focus goes back to where the chooser came from.
                    const fromKeyboard = activeFocus;
                    page.picking = false;
                    if (fromKeyboard)
                        pickButton.forceActiveFocus(Qt.TabFocusReason);
                }
                background: Rectangle {
                    radius: 20
                    color: pickerClose.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                    FocusRing {
                        control: pickerClose
                        gap: -1
                        itemRadius: 20
                    }
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        sourceSize: Qt.size(22, 22)
                        source: Theme.icon("assets/images/close_icon.svg", Theme.textColor)
                    }
                }
            }
        }

        ListView {
            objectName: "imagePickerList"
            anchors { left: parent.left; right: parent.right; top: pickerHeader.bottom; bottom: parent.bottom }
            clip: true
            model: screen.filteredEntries
            delegate: AbstractButton {
                id: entry
                objectName: "pickerEntry:" + modelData.name
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                focusPolicy: Qt.TabFocus
                width: ListView.view.width
                height: 48
                onClicked: {
                    if (modelData.folder) {
                        screen.browse(modelData.path);
                    } else {
                        page.picking = false;
                        screen.scanImageFile(modelData.path);
                    }
                }
                background: Rectangle {
                    color: entry.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                    // Inside the row: the list clips at its edges.
                    FocusRing {
                        control: entry
                        gap: -2
                        itemRadius: 4
                    }
                }
                contentItem: Row {
                    leftPadding: 16
                    spacing: 12
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize: Qt.size(22, 22)
                        source: Theme.icon(modelData.folder ? "assets/images/folder_icon.svg" : "assets/images/image_icon.svg",
                                           Theme.accentColor)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: entry.width - 66
                        textFormat: Text.PlainText
                        text: modelData.name
                        color: Theme.textColor
                        font.pixelSize: Theme.fontPx(15)
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }
}
