import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The accounts list: header with settings, logo and plus; the title; the pending-request card;
// the accounts (pull down to refresh) or the add-account card while there are none.
ScreenPage {
    id: page
    objectName: "accountListScreen"
    required property AccountListScreenModel screen
    header: EmptyAppBar {}

    readonly property color iconTint: Theme.accentColor
    readonly property AccountListModel accounts: screen.accountsModel
    readonly property bool hasAccounts: !!accounts && accounts.totalCount > 0
    // More accounts than the page holds (measured as if the search field were not there), or a
    // search under way: the search field shows above the list.
    readonly property bool searchShown: hasAccounts
        && (screen.filterText !== "" || searchField.activeFocus || listOverflows)
    // Measured after each layout, not bound: the field itself changes the list's height.
    property bool listOverflows: false
    function measureOverflow() {
        listOverflows = list.contentHeight > list.height + (searchBar.visible ? searchBar.height : 0);
    }
    Connections {
        target: list
        function onContentHeightChanged() { Qt.callLater(page.measureOverflow) }
        function onHeightChanged() { Qt.callLater(page.measureOverflow) }
    }

    // On a desktop, typing on the list starts the search with what was typed.
    focus: true
    StackView.onActivated: {
        forceActiveFocus();
        screen.reloadArrangement();
    }
    Keys.onPressed: (event) => {
        if (!page.searchShown || searchField.activeFocus || event.text.length !== 1
                || event.text.charCodeAt(0) <= 32
                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return;
        searchField.forceActiveFocus();
        searchField.insert(searchField.length, event.text);
        event.accepted = true;
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: page.StackView.status === StackView.Active && page.hasAccounts
        onActivated: screen.refresh()
    }

    Column {
        id: top
        width: parent.width
        spacing: 0

        // Settings, logo, plus: one line across the page.
        Item {
            width: parent.width
            height: 66

            IconButton {
                objectName: "settingsButton"
                Accessible.name: qsTr("settings.title")
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 50; height: 50
                iconPath: "assets/images/settings_icon.svg"
                iconColor: page.iconTint
                onClicked: screen.openSettings()
            }

            IconButton {
                objectName: "activityButton"
                Accessible.name: qsTr("activity.title")
                x: 62
                anchors.verticalCenter: parent.verticalCenter
                width: 50; height: 50
                iconPath: "assets/images/history_icon.svg"
                iconColor: page.iconTint
                onClicked: Activity.open()
            }

            Image {
                objectName: "customerLogo"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * 122, 180)
                height: 40
                fillMode: Image.PreserveAspectFit
                sourceSize.height: 80
                source: Theme.logoSource.toString() !== "" ? Theme.logoSource : Theme.asset("assets/images/logo.svg")
            }

            IconButton {
                objectName: "addAccountButton"
                Accessible.name: qsTr("main.account.add_account")
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 50; height: 50
                iconPath: "assets/images/add_icon_material.svg"
                iconColor: page.iconTint
                iconSize: 28
                onClicked: screen.addAccountDialog()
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

        // The pending sign-in request or the dead-accounts warning; it hides itself when neither
        // applies.
        AccountRequestCard {
            width: parent.width
            screen: page.screen
        }

        // The search over issuer and name; not there while every account fits on the page.
        Item {
            id: searchBar
            objectName: "accountSearchBar"
            width: parent.width
            height: 60
            visible: page.searchShown

            TextField {
                id: searchField
                objectName: "accountSearchField"
                anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 4; bottomMargin: 12 }
                placeholderText: qsTr("main.account.search")
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("main.account.search")
                placeholderTextColor: Qt.rgba(Theme.textColor.r, Theme.textColor.g, Theme.textColor.b, 0.5)
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(16)
                leftPadding: 16
                rightPadding: clearSearch.visible ? clearSearch.width + 8 : 16
                inputMethodHints: Qt.ImhNoPredictiveText
                text: screen.filterText
                onTextChanged: screen.filterText = text
                background: Rectangle {
                    radius: 14
                    color: Theme.surfaceColor
                    border.color: searchField.activeFocus ? page.iconTint : Qt.rgba(0, 0, 0, 0.06)
                }

                IconButton {
                    id: clearSearch
                    objectName: "accountSearchClear"
                    Accessible.name: qsTr("accessibility.clear_search")
                    visible: searchField.text !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36; height: 36
                    iconPath: "assets/images/close_icon.svg"
                    iconColor: page.iconTint
                    iconSize: 18
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        searchField.clear();
                        page.forceActiveFocus();
                    }
                }
            }
        }
    }

    // No account yet: one card with the add button.
    AbstractButton {
        id: addCard
        objectName: "addAccountCard"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("main.account.add_account")
        visible: !page.hasAccounts
        focusPolicy: Qt.TabFocus
        anchors { top: top.bottom; left: parent.left; right: parent.right; margins: 16 }
        height: addButton.implicitHeight
        onClicked: screen.addAccountDialog()
        contentItem: MainAddAccountButton { id: addButton }
        background: Rectangle {
            radius: 20
            color: Theme.surfaceColor
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: Qt.rgba(0, 0, 0, addCard.pressed ? 0.06 : 0)
            }
            FocusRing {
                control: addCard
                gap: 0
                itemRadius: 20
            }
        }
    }

    PullRefreshIndicator {
        objectName: "pullIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.y + Math.max(0, Math.min(distance, list.threshold * 1.4) - height) / 2 + 4
        z: 2
        visible: page.hasAccounts && (list.pull > 1 || list.refreshing)
        pull: list.pull
        threshold: list.threshold
        refreshing: list.refreshing
        distance: list.refreshing ? list.refreshGap : list.pull
        color: page.iconTint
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
        readonly property bool refreshing: screen.refreshing
        property real wheelPull: 0

        topMargin: refreshing ? refreshGap : 0
        Behavior on topMargin { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        onDragEnded: {
            if (pull >= threshold && !refreshing)
                screen.refresh();
        }

        delegate: AccountRow {
            tint: page.iconTint
            codesShown: screen.codesShown
            onOpenRequested: screen.openAccount(index)
            onCopyRequested: screen.copyCode(index)
            onRenameRequested: screen.renameAccount(index)
            onDropRequested: (distance) => {
                const target = list.indexAt(width / 2, y + height / 2 + distance);
                if (target >= 0)
                    screen.moveAccountTo(index, target);
            }
            onMoveRequested: (steps) => {
                const to = screen.moveAccount(index, steps);
                if (to >= 0) {
                    list.positionViewAtIndex(to, ListView.Contain);
                    list.currentIndex = to;
                    if (list.currentItem)
                        list.currentItem.forceActiveFocus();
                }
            }
        }

        Connections {
            target: screen
            function onScrollToRow(row) { list.positionViewAtIndex(row, ListView.Contain) }
        }
    }

    // A search that finds nothing says so.
    Text {
        objectName: "noSearchResults"
        visible: page.hasAccounts && page.accounts.count === 0 && screen.filterText !== ""
        anchors { top: top.bottom; left: parent.left; right: parent.right; margins: 24 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qsTr("main.account.no_results").arg(screen.filterText.trim())
        color: Theme.secondaryColor
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontPx(16)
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
            if (list.wheelPull >= 240) {
                list.wheelPull = 0;
                screen.refresh();
            }
        }
    }

    // A change the user asked for that did not happen, told over the bottom of the list for a
    // few seconds.
    Rectangle {
        objectName: "failureBanner"
        visible: screen.failureText !== "" || screen.noticeText !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: failureLabel.implicitHeight + 28
        radius: 10
        color: Theme.toastColor

        Text {
            id: failureLabel
            objectName: "failureText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: screen.noticeText !== "" ? screen.noticeText
                : screen.failureText !== "" ? qsTr(screen.failureText) : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontPx(15)
        }
    }
}
