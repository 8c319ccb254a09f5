import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// One account of the accounts list: avatar with the initial, the status line, flag and scope,
// the identity, and the forward arrow. A dead account's texts fade out.
AbstractButton {
    id: row
    objectName: "accountRow" + index
    Accessible.role: Accessible.Button
    Accessible.name: model.scope + ", " + model.identity
    focusPolicy: Qt.TabFocus
    width: ListView.view.width - 32
    x: 16
    implicitHeight: Math.max(96, texts.implicitHeight + 32)

    // The avatar and arrow colour.
    property color tint: Theme.accentColor
    readonly property real textOpacity: model.dead ? 0.1 : 1
    // The external accounts' codes show in their rows: a tap copies the code, the arrow opens it.
    property bool codesShown: false
    readonly property bool showsCode: codesShown && model.external && model.code !== ""
    signal openRequested()
    signal copyRequested()
    signal renameRequested()
    signal moveRequested(int steps)
    // The avatar of an external account was dragged this far down (negative: up) and let go.
    signal dropRequested(real distance)

    // While dragged the row follows the finger above the others.
    property real dragDistance: 0
    z: avatarDrag.active ? 10 : 0
    transform: Translate { y: avatarDrag.active ? row.dragDistance : 0 }

    onClicked: showsCode ? copyRequested() : openRequested()
    // Keyboard: Ctrl+Up/Down move an external account, F2 renames it, the menu key offers both.
    Keys.onPressed: (event) => {
        // Enter does what a tap does (Space already does).
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && event.modifiers === Qt.NoModifier) {
            row.clicked();
            event.accepted = true;
            return;
        }
        if (!model.external)
            return;
        if ((event.modifiers & Qt.ControlModifier) && (event.key === Qt.Key_Up || event.key === Qt.Key_Down)) {
            moveRequested(event.key === Qt.Key_Up ? -1 : 1);
            event.accepted = true;
        } else if (event.key === Qt.Key_F2) {
            renameRequested();
            event.accepted = true;
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            rowMenu.popup(moreButton, 0, moreButton.height);
            event.accepted = true;
        }
    }
    Accessible.description: showsCode ? qsTr("accessibility.otp_code").replace("{code}", model.code) : ""

    background: Rectangle {
        radius: 20
        color: Theme.surfaceColor
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(0, 0, 0, row.pressed ? 0.06 : 0)
        }
        FocusRing {
            control: row
            gap: 0
            itemRadius: 20
        }
    }

    contentItem: Item {
        Rectangle {
            id: avatar
            objectName: "accountAvatar"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 56; height: 56
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.62) }
                GradientStop { position: 1; color: row.tint }
            }
            // Press on the avatar and drag: the list's own order of external accounts.
            DragHandler {
                id: avatarDrag
                objectName: "accountDrag"
                enabled: model.external && !model.dead
                target: null
                xAxis.enabled: false
                grabPermissions: PointerHandler.CanTakeOverFromAnything
                onTranslationChanged: if (active) row.dragDistance = translation.y
                onActiveChanged: {
                    if (active)
                        row.dragDistance = 0;
                    else if (Math.abs(row.dragDistance) > row.height / 2)
                        row.dropRequested(row.dragDistance);
                }
            }
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: model.initial
                color: "white"
                font.pixelSize: Theme.fontPx(26)
                font.weight: Font.Bold
            }
        }

        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 44
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                objectName: "accountStatus"
                width: parent.width
                visible: text !== ""
                text: model.status === AccountListModel.Broken ? qsTr("main.account.broken_account_short")
                    : model.status === AccountListModel.Invalid ? qsTr("main.account.invalid_account_short")
                    : model.status === AccountListModel.External ? qsTr("main.account.external_account")
                    : ""
                color: model.dead ? Theme.deadAccountColor : Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.6)
                font.pixelSize: Theme.fontPx(13)
                elide: Text.ElideRight
            }
            Row {
                width: parent.width
                spacing: 5
                opacity: row.textOpacity
                Image {
                    id: flag
                    objectName: "accountFlag"
                    visible: model.flag !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    source: model.flag !== "" ? Theme.asset(model.flag) : ""
                    sourceSize: Qt.size(24, 16)
                    width: 24; height: 16
                }
                Text {
                    objectName: "accountScope"
                    width: parent.width - (flag.visible ? flag.width + parent.spacing : 0)
                    textFormat: Text.PlainText
                    text: model.scope
                    color: Theme.textColor
                    font.pixelSize: Theme.fontPx(18)
                    font.weight: Font.Bold
                    // A long name takes a second line (larger system text) before it is cut.
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            Text {
                objectName: "accountIdentity"
                width: parent.width
                opacity: row.textOpacity
                textFormat: Text.PlainText
                // A long address takes a second line before it is cut (larger system text),
                // broken at its dots and its at sign rather than inside a word.
                text: Texts.breakable(model.identity)
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(15)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                elide: Text.ElideRight
                maximumLineCount: 2
            }
            // The current code and its seconds, under the names: they keep their full width.
            Row {
                objectName: "accountCode"
                visible: row.showsCode
                spacing: 10
                Text {
                    objectName: "accountCodeText"
                    textFormat: Text.PlainText
                    text: model.code
                    color: row.tint
                    font.pixelSize: Theme.fontPx(22)
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "accountCodeRemaining"
                    anchors.baseline: parent.children[0].baseline
                    textFormat: Text.PlainText
                    text: qsTr("main.account.seconds_left").arg(model.remaining)
                    color: model.remaining <= 5 ? Theme.destructiveColor : Theme.mutedColor
                    font.pixelSize: Theme.fontPx(13)
                }
            }
        }

        Image {
            visible: !row.showsCode
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            sourceSize: Qt.size(22, 22)
            source: Theme.icon("assets/images/forward_arrow.svg", row.tint)
        }
        // With the codes shown the arrow is a button of its own: the row's tap copies.
        IconButton {
            objectName: "accountOpen"
            visible: row.showsCode
            Accessible.name: model.scope
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 4
            width: 40; height: 40
            iconPath: "assets/images/forward_arrow.svg"
            iconColor: row.tint
            iconSize: 22
            onClicked: row.openRequested()
        }

        // Rename and move, for external accounts.
        IconButton {
            id: moreButton
            objectName: "accountMore"
            visible: model.external && !model.dead
            Accessible.name: qsTr("main.account.actions")
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            width: 40; height: 40
            iconPath: "assets/images/more_vert.svg"
            iconColor: row.tint
            iconSize: 22
            onClicked: rowMenu.popup(moreButton, 0, moreButton.height)
        }
        Menu {
            id: rowMenu
            objectName: "accountMenu"
            MenuItem {
                objectName: "accountMenuRename"
                text: qsTr("main.account.rename")
                onTriggered: row.renameRequested()
            }
            MenuItem {
                objectName: "accountMenuUp"
                text: qsTr("main.account.move_up")
                enabled: index > 0
                onTriggered: row.moveRequested(-1)
            }
            MenuItem {
                objectName: "accountMenuDown"
                text: qsTr("main.account.move_down")
                enabled: index < row.ListView.view.count - 1
                onTriggered: row.moveRequested(1)
            }
        }
    }
}
