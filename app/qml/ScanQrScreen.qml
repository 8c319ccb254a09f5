import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// QR scanning: the live picture full screen under two dark bands, the title and a close button.
// Without a camera, a picture file with a QR code is chosen (or dropped) instead.
ScreenPage {
    id: page
    objectName: "scanQrScreen"
    required property ScanQrScreenModel screen
    // The chooser is open; a screen that has been shown a folder already opens with it.
    property bool picking: screen.pickerFolder !== ""

    background: Rectangle { color: "black" }

    CameraPreview {
        id: preview
        objectName: "cameraPreview"
        anchors.fill: parent
        visible: !!screen.controller
        controller: screen.controller
    }

    // Pictures dragged onto the window are scanned like chosen ones.
    DropArea {
        anchors.fill: parent
        enabled: screen.offersImageFiles
        onDropped: (drop) => {
            if (drop.hasUrls && drop.urls.length > 0)
                screen.scanImageFile(drop.urls[0].toString());
        }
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
        height: 170
        color: Theme.scrimColor

        Column {
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 14

            Text {
                objectName: "scanHint"
                width: parent.width
                text: qsTr("main.camera.add_account_copy")
                color: "white"
                font.pixelSize: Theme.fontPx(18)
                font.weight: Font.Medium
                lineHeight: 1.4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            AbstractButton {
                id: pickButton
                objectName: "scanPickImage"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("main.camera.pick_image")
                visible: screen.offersImageFiles
                focusPolicy: Qt.TabFocus
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, pickRow.implicitWidth + 32)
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
            height: 48
            Text {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 72
                // Folder and file names are the disk's, shown as they are.
                textFormat: Text.PlainText
                text: screen.pickerFolder
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(14)
                elide: Text.ElideLeft
            }
            AbstractButton {
                id: pickerClose
                objectName: "imagePickerClose"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("accessibility.close")
                focusPolicy: Qt.TabFocus
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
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
            model: screen.pickerEntries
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
