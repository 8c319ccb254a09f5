import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The pending-request card between the title and the accounts. Green while a sign-in request
// is pending (a tap reopens its sheet); grey with a warning while some accounts are dead;
// nothing at all otherwise.
Item {
    id: card
    objectName: "accountRequestCard"

    required property AccountListScreenModel screen
    readonly property string face: screen.requestCardFace

    implicitWidth: parent ? parent.width : 360
    // 96 high; the warning grows when larger text needs more lines than fit.
    readonly property real warningHeight: Math.max(96, warningText.implicitHeight + 32)
    implicitHeight: face === "" ? 0 : (warning.visible ? warningHeight : 96) + 12
    visible: face !== ""

    // A soft shadow under the card: a few widening, faint layers (no shader effects, so it
    // draws the same with the software renderer).
    component Shadow: Item {
        anchors.fill: parent
        Repeater {
            model: 4
            Rectangle {
                x: -index
                y: 2 + index
                width: parent.width + 2 * index
                height: parent.height
                radius: 20 + index
                color: Qt.rgba(0, 0, 0, 0.05 - index * 0.01)
            }
        }
    }

    AbstractButton {
        id: pending
        objectName: "accountRequestPending"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("main.access_requests.request") + ", " + card.screen.pendingRequestName
        visible: card.face === "request"
        focusPolicy: Qt.TabFocus
        x: 16
        width: parent.width - 32
        height: 96
        onClicked: card.screen.openPendingRequest()

        background: Item {
            Shadow {}
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: pending.pressed ? Qt.darker(Theme.approveColor, 1.1) : Theme.approveColor
            }
            FocusRing {
                control: pending
                itemRadius: 20
            }
        }

        contentItem: Column {
            spacing: 4
            topPadding: (pending.height - implicitHeight) / 2
            Text {
                objectName: "accountRequestTitle"
                width: pending.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("main.access_requests.request")
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontPx(15)
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                objectName: "accountRequestName"
                width: pending.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: card.screen.pendingRequestName
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontPx(22)
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    // Dead accounts and no request: a warning that does not react to taps.
    Item {
        id: warning
        objectName: "accountRequestWarning"
        visible: card.face === "broken" || card.face === "invalid"
        x: 16
        width: parent.width - 32
        height: card.warningHeight

        Shadow {}
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.warningCardColor
        }
        Text {
            id: warningText
            objectName: "accountRequestWarningText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
            text: card.face === "broken" ? qsTr("main.account.broken_account")
                                         : qsTr("main.account.invalid_account")
            color: Theme.inkColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontPx(15)
            font.weight: Font.Bold
        }
    }
}
