import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The sign-in activity: every request this phone saw, newest first, under a heading per day.
ScreenPage {
    id: page
    objectName: "activityScreen"
    required property ActivityScreenModel screen

    header: ToolAppBar {
        model: screen.appBar
    }

    function outcomeColor(outcome) {
        if (outcome === "approved")
            return Theme.approveColor;
        if (outcome === "denied")
            return Theme.denyColor;
        if (outcome === "open")
            return Theme.accentColor;
        return Theme.mutedColor;
    }

    Item {
        anchors.fill: parent

        Text {
            objectName: "activityEmpty"
            visible: !screen.loading && screen.rows.length === 0
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.errorText !== "" ? qsTr(screen.errorText) : qsTr("activity.empty")
            font.family: Theme.titleFontFamily
            font.pixelSize: Theme.fontPx(16)
            color: screen.errorText !== "" ? Theme.errorColor : Theme.mutedColor
        }

        ListView {
            id: list
            objectName: "activityList"
            anchors.fill: parent
            topMargin: 8
            bottomMargin: 24
            clip: true
            model: screen.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { active: list.contentHeight > list.height }

            delegate: Column {
                id: row
                required property var modelData
                x: 16
                width: ListView.view.width - 32
                spacing: 8
                bottomPadding: 10

                Text {
                    objectName: "activityDay"
                    visible: row.modelData.day !== ""
                    width: parent.width
                    topPadding: 10
                    text: row.modelData.day
                    elide: Text.ElideRight
                    font.family: Theme.titleFontFamily
                    font.pixelSize: Theme.fontPx(15)
                    font.weight: Font.DemiBold
                    color: Theme.mutedColor
                }

                Rectangle {
                    objectName: "activityEntry"
                    width: parent.width
                    height: entry.implicitHeight + 24
                    radius: 16
                    color: Theme.surfaceColor
                    // A burst is marked down the card's edge too, not by colour alone: its line
                    // below says so in words.
                    border.width: row.modelData.inBurst ? 1 : 0
                    border.color: Theme.denyColor

                    Column {
                        id: entry
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 4

                        Item {
                            width: parent.width
                            height: Math.max(timeText.implicitHeight, outcomeChip.height)
                            Text {
                                id: timeText
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.time
                                font.family: Theme.titleFontFamily
                                font.pixelSize: Theme.fontPx(15)
                                color: Theme.textColor
                            }
                            Rectangle {
                                id: outcomeChip
                                objectName: "activityOutcome"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(outcomeText.implicitWidth + 20, parent.width - timeText.width - 12)
                                height: outcomeText.implicitHeight + 8
                                radius: height / 2
                                color: page.outcomeColor(row.modelData.outcome)
                                Text {
                                    id: outcomeText
                                    anchors.centerIn: parent
                                    width: Math.min(implicitWidth, parent.width - 20)
                                    elide: Text.ElideRight
                                    text: row.modelData.outcomeText
                                    font.family: Theme.titleFontFamily
                                    font.pixelSize: Theme.fontPx(13)
                                    font.weight: Font.DemiBold
                                    color: "white"
                                }
                            }
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: row.modelData.service
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(16)
                            font.weight: Font.DemiBold
                            color: Theme.textColor
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: row.modelData.title !== "" && row.modelData.identity !== ""
                                  ? row.modelData.title + " · " + row.modelData.identity
                                  : row.modelData.title + row.modelData.identity
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(14)
                            color: Theme.mutedColor
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: row.modelData.message
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(14)
                            color: Theme.textColor
                        }
                        Text {
                            objectName: "activityBurst"
                            width: parent.width
                            visible: row.modelData.inBurst
                            text: qsTr("activity.burst")
                            wrapMode: Text.Wrap
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(13)
                            font.weight: Font.DemiBold
                            color: Theme.errorColor
                        }
                        Text {
                            objectName: "activityLocked"
                            width: parent.width
                            visible: row.modelData.whileLocked
                            text: qsTr("activity.while_locked")
                            wrapMode: Text.Wrap
                            font.family: Theme.titleFontFamily
                            font.pixelSize: Theme.fontPx(13)
                            color: Theme.mutedColor
                        }
                    }
                }
            }
        }
    }
}
