import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The accounts list: header with settings, logo and plus; the title; the pending-request card;
// the accounts (pull down to refresh) or the add-account card while there are none.
ScreenPage {
    id: page
    objectName: "accountListScreen"
    header: EmptyAppBar {}

    readonly property color iconTint: Theme.accentColor
    readonly property QtObject accounts: screen ? screen.accountsModel : null
    readonly property bool hasAccounts: !!accounts && accounts.count > 0

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.StackView.status === StackView.Active && page.hasAccounts
        onActivated: if (screen) screen.refresh()
    }

    Column {
        id: top
        width: parent.width
        spacing: 0

        // Settings, logo, plus: one line across the page.
        Item {
            width: parent.width
            height: 66

            AbstractButton {
                id: settingsButton
                objectName: "settingsButton"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 50; height: 50
                onClicked: if (screen) screen.openSettings()
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: 24; height: 24
                        sourceSize: Qt.size(24, 24)
                        source: Theme.icon("assets/images/settings_icon.svg", page.iconTint)
                    }
                }
                background: Rectangle {
                    radius: 25
                    color: settingsButton.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                }
            }

            Image {
                objectName: "customerLogo"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * 72, 180)
                height: 40
                fillMode: Image.PreserveAspectFit
                sourceSize.height: 80
                source: Theme.logoSource.toString() !== "" ? Theme.logoSource : "qrc:/assets/images/logo.svg"
            }

            AbstractButton {
                id: plusButton
                objectName: "addAccountButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 50; height: 50
                onClicked: if (screen) screen.addAccountDialog()
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: 28; height: 28
                        sourceSize: Qt.size(28, 28)
                        source: Theme.icon("assets/images/add_icon_material.svg", page.iconTint)
                    }
                }
                background: Rectangle {
                    radius: 25
                    color: plusButton.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                }
            }
        }

        Text {
            objectName: "accountsTitle"
            x: 20
            width: parent.width - 40
            topPadding: 8
            bottomPadding: 12
            text: qsTr("main.my_accounts")
            font: Theme.displayLarge.font
            color: Theme.displayLarge.color
            elide: Text.ElideRight
        }

        // The pending sign-in request, when there is one (its own view).
        Loader {
            id: requestCard
            objectName: "accountRequestSlot"
            width: parent.width
            active: !!screen && screen.requestCardView.toString() !== ""
            source: active ? screen.requestCardView : ""
            onLoaded: item.screen = Qt.binding(() => page.screen)
        }
    }

    // No account yet: one card with the add button.
    AbstractButton {
        id: addCard
        objectName: "addAccountCard"
        visible: !page.hasAccounts
        anchors { top: top.bottom; left: parent.left; right: parent.right; margins: 16 }
        height: addButton.implicitHeight
        onClicked: if (screen) screen.addAccountDialog()
        contentItem: MainAddAccountButton { id: addButton }
        background: Rectangle {
            radius: 20
            color: Theme.surfaceColor
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: Qt.rgba(0, 0, 0, addCard.pressed ? 0.06 : 0)
            }
        }
    }

    // The pull-down indicator: follows the finger, turns once it is far enough, spins while the
    // refresh runs.
    Item {
        id: pullIndicator
        objectName: "pullIndicator"
        readonly property real distance: list.refreshing ? list.refreshGap : list.pull
        readonly property real progress: Math.min(1, list.pull / list.threshold)
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.y + Math.max(0, Math.min(distance, list.threshold * 1.4) - height) / 2 + 4
        width: 40; height: 40
        z: 2
        visible: page.hasAccounts && (list.pull > 1 || list.refreshing)
        opacity: list.refreshing ? 1 : Math.min(1, progress * 1.5)

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.surfaceColor
            border.color: Qt.rgba(0, 0, 0, 0.08)
        }
        Canvas {
            id: arc
            anchors.fill: parent
            anchors.margins: 9
            property real sweep: list.refreshing ? 1.5 * Math.PI : pullIndicator.progress * 1.7 * Math.PI
            rotation: list.refreshing ? 0 : pullIndicator.progress * 270
            onSweepChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.lineWidth = 3;
                ctx.lineCap = "round";
                ctx.strokeStyle = page.iconTint;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2 - 2, -Math.PI / 2, -Math.PI / 2 + Math.max(0.05, sweep));
                ctx.stroke();
            }
            RotationAnimator on rotation {
                from: 0; to: 360; duration: 900
                loops: Animation.Infinite
                running: list.refreshing
            }
        }
    }

    ListView {
        id: list
        objectName: "accountsList"
        visible: page.hasAccounts
        anchors { top: top.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        model: page.accounts
        spacing: 12
        bottomMargin: 24
        boundsBehavior: Flickable.DragOverBounds

        // How far the list is pulled past its top.
        readonly property real pull: Math.max(0, originY - topMargin - contentY)
        readonly property real threshold: 80
        readonly property real refreshGap: 56
        readonly property bool refreshing: !!screen && screen.refreshing
        property real wheelPull: 0

        topMargin: refreshing ? refreshGap : 0
        Behavior on topMargin { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        onDragEnded: {
            if (pull >= threshold && !refreshing && screen)
                screen.refresh();
        }

        delegate: AbstractButton {
            id: row
            objectName: "accountRow" + index
            width: ListView.view.width - 32
            x: 16
            implicitHeight: Math.max(96, texts.implicitHeight + 32)
            onClicked: if (screen) screen.openAccount(index)

            readonly property real textOpacity: model.dead ? 0.1 : 1

            background: Rectangle {
                radius: 20
                color: Theme.surfaceColor
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: Qt.rgba(0, 0, 0, row.pressed ? 0.06 : 0)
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
                        GradientStop { position: 0; color: Qt.rgba(page.iconTint.r, page.iconTint.g, page.iconTint.b, 0.62) }
                        GradientStop { position: 1; color: page.iconTint }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: model.initial
                        color: "white"
                        font.pixelSize: 26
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
                        color: model.dead ? "#D84315" : Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.6)
                        font.pixelSize: 13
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
                            source: model.flag
                            sourceSize: Qt.size(24, 16)
                            width: 24; height: 16
                        }
                        Text {
                            objectName: "accountScope"
                            width: parent.width - (flag.visible ? flag.width + parent.spacing : 0)
                            textFormat: Text.PlainText
                            text: model.scope
                            color: Theme.textColor
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Text {
                        objectName: "accountIdentity"
                        width: parent.width
                        opacity: row.textOpacity
                        textFormat: Text.PlainText
                        text: model.identity
                        color: Theme.textColor
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }

                Image {
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    sourceSize: Qt.size(22, 22)
                    source: Theme.icon("assets/images/forward_arrow.svg", page.iconTint)
                }
            }
        }
    }

    // A mouse wheel turned up at the very top pulls as a finger would. It lies over the list but
    // takes no buttons, so taps and drags still reach the rows.
    MouseArea {
        objectName: "accountsWheel"
        anchors.fill: list
        visible: list.visible
        acceptedButtons: Qt.NoButton
        onWheel: {
            if (!list.atYBeginning || wheel.angleDelta.y <= 0 || list.refreshing) {
                list.wheelPull = 0;
                wheel.accepted = false;
                return;
            }
            list.wheelPull += wheel.angleDelta.y;
            if (list.wheelPull >= 240 && screen) {
                list.wheelPull = 0;
                screen.refresh();
            }
        }
    }

    // A change the user asked for that did not happen, told over the bottom of the list for a
    // few seconds.
    Rectangle {
        objectName: "failureBanner"
        visible: !!screen && screen.failureText !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: failureLabel.implicitHeight + 28
        radius: 10
        color: "#E6323232"

        Text {
            id: failureLabel
            objectName: "failureText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: screen && screen.failureText !== "" ? qsTr(screen.failureText) : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
    }
}
