import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The export screen: the export links as QR codes, one at a time; arrows and the page text
// appear with two or more codes.
ScreenPage {
    id: page
    objectName: "exportScreen"
    required property ExportScreenModel screen
    // The code's side: the designed size, smaller when larger text leaves the page less room, so
    // that the page text and its arrows stay on the page.
    readonly property real side: Math.max(160, Math.min(0.75 * width, 0.66 * height,
                                                        flick.height - otherHeight))
    readonly property real otherHeight: exportTitle.height + 40 + exportDescription.height + 10
                                        + (screen.paged ? 10 + 70 : 0) + 80
    readonly property bool customIcon: Theme.iconColor !== null && Theme.iconColor !== undefined

    header: ToolAppBar {
        model: screen.appBar
    }

    component Arrow: IconButton {
        width: 70
        height: 70
        iconSize: 28
        pressedColor: Qt.rgba(0, 0, 0, 0.06)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.height
        boundsBehavior: Flickable.StopAtBounds
        // On a small screen with larger text the page scrolls, and says so.
        clip: true
        ScrollIndicator.vertical: ScrollIndicator { active: flick.contentHeight > flick.height }

        Column {
            id: body
            x: 15
            width: parent.width - 30
            topPadding: 40
            bottomPadding: 40

            Text {
                id: exportTitle
                objectName: "exportTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: qsTr("settings.export.title")
                font: Theme.displayLarge.font
                color: Theme.displayLarge.color
            }
            Item { width: 1; height: 40 }
            Text {
                id: exportDescription
                objectName: "exportDescription"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                // Five lines at the designed size: as much text in more lines at a larger one.
                maximumLineCount: Math.ceil(5 * Theme.fontScale)
                elide: Text.ElideRight
                text: qsTr("settings.export.description")
                font.family: Theme.titleFontFamily
                font.weight: Font.DemiBold
                font.pixelSize: Theme.fontPx(24)
                color: Theme.textColor
            }
            Item { width: 1; height: 10 }
            QrCode {
                objectName: "exportQr"
                anchors.horizontalCenter: parent.horizontalCenter
                width: page.side
                height: page.side
                margin: 10
                text: screen.record
                // Without a customer colour: the renderer's own black.
                color: page.customIcon ? Theme.iconColor : "black"
            }
            Item { width: 1; height: 10; visible: pager.visible }
            Item {
                id: pager
                objectName: "exportPager"
                visible: screen.paged
                width: parent.width
                height: 70
                // back arrow, page text, forward arrow, spread evenly
                readonly property real gap: Math.max(0, (width - 140 - pageText.implicitWidth) / 4)

                Arrow {
                    objectName: "exportBack"
                    Accessible.name: qsTr("accessibility.previous_page")
                    x: pager.gap
                    iconPath: "assets/images/chevron_left.svg"
                    onClicked: screen.previousPage()
                }
                Text {
                    id: pageText
                    objectName: "exportPage"
                    x: 2 * pager.gap + 70
                    anchors.verticalCenter: parent.verticalCenter
                    maximumLineCount: 1
                    text: qsTr("settings.export.page") + " " + screen.pageNumber
                    font.family: Theme.titleFontFamily
                    font.weight: Font.DemiBold
                    font.pixelSize: Theme.fontPx(24)
                    color: Theme.textColor
                }
                Arrow {
                    objectName: "exportForward"
                    Accessible.name: qsTr("accessibility.next_page")
                    x: 3 * pager.gap + 70 + pageText.implicitWidth
                    iconPath: "assets/images/chevron_right.svg"
                    onClicked: screen.nextPage()
                }
            }
        }
    }
}
