import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The start screen's loading page: one spinner in the middle while the start decides where to go.
// When the start cannot go on it says why instead, with Try again (only where that can help:
// data another process holds) and Quit.
ScreenPage {
    id: page
    objectName: "introScreen"
    required property IntroScreenModel screen

    // A desktop keyboard: Enter tries again, Escape quits.
    Keys.onPressed: {
        if (!screen.failed)
            return;
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && screen.canRetry) {
            screen.retry();
            event.accepted = true;
        } else if (event.key === Qt.Key_Escape) {
            screen.quit();
            event.accepted = true;
        }
    }

    component ActionButton: Button {
        id: action
        property bool primary: false
        width: parent.width
        height: 52
        focusPolicy: Qt.TabFocus
        Accessible.name: text
        contentItem: Text {
            text: action.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.fontPx(17)
            font.weight: Font.Medium
            color: action.primary ? "white" : Theme.textColor
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 14
            color: action.primary ? (action.pressed ? Qt.darker(Theme.accentColor, 1.15) : Theme.accentColor)
                                  : (action.pressed ? Qt.darker(Theme.surfaceColor, 1.08) : Theme.surfaceColor)
            border.color: Qt.rgba(0, 0, 0, 0.06)
            FocusRing {
                control: action
                itemRadius: 14
            }
        }
    }

    Spinner {
        objectName: "introSpinner"
        anchors.centerIn: parent
        visible: !screen.failed
        color: Theme.secondaryColor
    }

    // The data cannot be used: the start stops here and says what and where.
    Flickable {
        id: flick
        anchors.fill: parent
        visible: screen.failed
        contentHeight: Math.max(body.height, height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator { active: flick.contentHeight > flick.height }

        Column {
            id: body
            x: 24
            width: flick.width - 48
            y: Math.max(0, (flick.height - height) / 2)
            topPadding: 32
            bottomPadding: 32
            spacing: 16

            Rectangle {
                id: failureMark
                objectName: "introFailure"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 28
                color: screen.canRetry ? Theme.accentColor : Theme.errorColor
                Text {
                    anchors.centerIn: parent
                    text: "!"
                    color: "white"
                    font.pixelSize: Theme.fontPx(32)
                    font.weight: Font.Bold
                }
            }

            Text {
                objectName: "introFailureText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: screen.failureText
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(15)
            }

            Item { width: 1; height: 8 }

            ActionButton {
                objectName: "introRetry"
                visible: screen.canRetry
                primary: true
                text: qsTr("intro.retry")
                onClicked: screen.retry()
            }

            ActionButton {
                objectName: "introQuit"
                text: qsTr("intro.quit")
                onClicked: screen.quit()
            }
        }
    }
}
