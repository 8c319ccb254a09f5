import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Quorvant 1.0

// The approval sheet: the request's message above the Approve and Deny tiles, or a single
// outcome tile when the request was decided beforehand. Only as tall as its content.
ScreenOverlay {
    id: sheet
    objectName: "requestSheet"
    required property RequestSheetModel screen
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 40

    // How far the finger has pulled the sheet below its resting place (a little above it, with
    // resistance, when pulled up). The whole popup moves, its own background included.
    property real dragOffset: 0
    property var recentMoves: []
    Translate {
        id: shift
        y: sheet.dragOffset
    }
    onParentChanged: if (parent) parent.transform = [shift]

    // A long message scrolls inside this height, so the tiles always stay on the sheet.
    readonly property real messageMaxHeight: Math.max(72, (Window.height > 0 ? Window.height : 844) * 0.4)

    NumberAnimation {
        id: springBack
        target: sheet
        property: "dragOffset"
        to: 0
        duration: 220
        easing.type: Easing.OutCubic
    }
    SequentialAnimation {
        id: slideAway
        NumberAnimation {
            target: sheet
            property: "dragOffset"
            to: sheet.height + 16
            duration: 160
            easing.type: Easing.InCubic
        }
        ScriptAction { script: screen.dismiss() }
    }

    DragHandler {
        id: pull
        objectName: "requestSheetDrag"
        target: null
        xAxis.enabled: false
        enabled: !slideAway.running
        onTranslationChanged: {
            if (!active)
                return;
            const t = translation.y;
            sheet.dragOffset = t >= 0 ? t : -Math.min(16, Math.sqrt(-t) * 2);
            // Where the finger was lately, for its speed at the release.
            const now = Date.now();
            sheet.recentMoves = sheet.recentMoves.filter(m => now - m.at <= 100)
                .concat([{ at: now, y: centroid.scenePosition.y }]);
        }
        onActiveChanged: {
            if (active) {
                springBack.stop();
                sheet.recentMoves = [];
                return;
            }
            // The speed over the last 100 ms: a finger that rested before lifting has none left.
            const now = Date.now();
            const moves = sheet.recentMoves.filter(m => now - m.at <= 100);
            const span = moves.length > 1 ? moves[moves.length - 1].at - moves[0].at : 0;
            const velocity = span > 0 ? (moves[moves.length - 1].y - moves[0].y) * 1000 / span : 0;
            if (screen.dragDismisses(sheet.dragOffset, sheet.height, velocity))
                slideAway.start();
            else
                springBack.start();
        }
    }

    // The customer's card colour (white without one), rounded at the top like the popup.
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: screen.backgroundColor
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 20
            color: parent.color
        }
    }

    component Tile: AbstractButton {
        id: tile
        property color tileColor
        property string glyph
        property string label
        // How far a press and hold has come (0 to 1), drawn as a lighter fill.
        property real fill: 0
        Accessible.role: Accessible.Button
        Accessible.name: label
        focusPolicy: Qt.TabFocus
        width: sheet.width / 2 - 26
        // Larger system text wraps the label onto a second line and the tile grows with it.
        height: Math.max(100, contentItem.implicitHeight + 12)
        background: Rectangle {
            radius: 16
            color: tile.pressed ? Qt.darker(tile.tileColor, 1.1) : tile.tileColor
            Rectangle {
                visible: tile.fill > 0
                width: parent.width * tile.fill
                height: parent.height
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            FocusRing {
                control: tile
                itemRadius: 16
            }
        }
        contentItem: Column {
            spacing: 6
            topPadding: 14
            // Drawn from the bundled images: the fonts have no check mark or cross.
            Image {
                objectName: "requestSheetTileIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                sourceSize: Qt.size(36, 36)
                source: Theme.icon(tile.glyph === "check" ? "assets/images/check_icon.svg"
                                                          : "assets/images/close_icon.svg", "white")
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: tile.width - 12
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: tile.label
                font.pixelSize: Theme.fontPx(16)
                font.weight: Font.DemiBold
                color: "white"
                wrapMode: Text.WordWrap
                // Three: "hold to allow" in Russian takes that many at larger text sizes.
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }

    Column {
        id: column
        y: 12
        width: parent.width
        spacing: 16

        Image {
            objectName: "requestSheetArrow"
            anchors.horizontalCenter: parent.horizontalCenter
            source: Theme.asset("assets/images/top_arrow_material.svg")
            sourceSize: Qt.size(36, 12)
            width: 36
            height: 12
        }

        Flickable {
            id: messageArea
            objectName: "requestSheetMessageArea"
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            height: Math.min(message.implicitHeight, sheet.messageMaxHeight)
            contentWidth: width
            contentHeight: message.implicitHeight
            interactive: contentHeight > height
            clip: interactive
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { active: messageArea.interactive }

            Text {
                id: message
                objectName: "requestSheetMessage"
                // Clear of the scroll indicator that a long message shows on its right, and as far
                // from the left edge, so that it stays centred. (Always: a width that followed the
                // scrolling would change the height that decides it.)
                x: 12
                width: messageArea.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontPx(18)
                font.bold: true
                color: Theme.textColor
                textFormat: Text.PlainText
                text: screen.message
            }
        }

        // A burst of requests: said in plain words above the answers.
        Rectangle {
            objectName: "requestSheetWarning"
            visible: screen.inBurst && !screen.preDecided
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? warning.implicitHeight + 24 : 0
            radius: 12
            color: Qt.rgba(Theme.denyColor.r, Theme.denyColor.g, Theme.denyColor.b, 0.16)
            border.width: 1
            border.color: Theme.denyColor
            Text {
                id: warning
                objectName: "requestSheetWarningText"
                x: 12
                y: 12
                width: parent.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: screen.warningText
                font.pixelSize: Theme.fontPx(15)
                font.weight: Font.DemiBold
                color: Theme.textColor
            }
        }

        Row {
            visible: !screen.preDecided
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 26
            Tile {
                id: approveTile
                objectName: "requestSheetApprove"
                tileColor: Theme.approveColor
                glyph: "check"
                label: screen.allowText
                onClicked: if (!screen.holdToApprove) screen.approve()
                // In a burst without a PIN, approving is a press held until the tile fills.
                onPressedChanged: {
                    if (!screen.holdToApprove)
                        return;
                    if (pressed) {
                        holdFill.restart();
                    } else {
                        holdFill.stop();
                        fill = 0;
                    }
                }
                NumberAnimation {
                    id: holdFill
                    target: approveTile
                    property: "fill"
                    from: 0
                    to: 1
                    duration: 1200
                    onFinished: if (approveTile.pressed) screen.approveHeld()
                }
            }
            Tile {
                objectName: "requestSheetDeny"
                tileColor: Theme.denyColor
                glyph: "cross"
                label: screen.denyText
                onClicked: screen.deny()
            }
        }

        Tile {
            objectName: "requestSheetOutcome"
            visible: screen.preDecided
            enabled: false
            anchors.horizontalCenter: parent.horizontalCenter
            tileColor: screen.outcomeApproved ? Theme.approveColor : Theme.denyColor
            glyph: screen.outcomeIcon
            label: screen.outcomeText
        }
    }
}
