import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// The one-time code of one account: issuer, name, the code inside its countdown ring (a tap
// copies it), and the seconds left.
ScreenPage {
    id: page
    objectName: "otpScreen"
    required property OtpScreenModel screen

    // F2 renames, as on a desktop file.
    Shortcut {
        sequence: "F2"
        enabled: page.StackView.status === StackView.Active && screen.canRename
        onActivated: screen.askRename()
    }

    // Size unit of the code area. Larger text takes more of the page for the names and the
    // countdown; the ring then gives way, so that the whole page still fits without scrolling.
    readonly property real side: Math.max(160, Math.min(width * 0.75, height * 0.66,
                                                        scroller.height - otherHeight - 32))
    readonly property real otherHeight: scopeText.height + identityText.height + countdown.height + 3 * 40
    // Inside the ring's stroke; texts in the ring stay within it.
    readonly property real ringInner: side / 2 - 15
    // Width of the ring's inside at a distance `d` from its centre, less a small margin.
    function chordAt(d) {
        return Math.max(0, 2 * Math.sqrt(Math.max(0, ringInner * ringInner - d * d)) - 8);
    }
    // Width for a line of `metrics` next to the code, above or below it: the ring's inside at the
    // line's far edge. A line wider than that is drawn smaller (larger text in a small ring).
    function besideCode(metrics) {
        return chordAt(codeText.height / 2 + 4 + metrics.height);
    }

    readonly property color accent: Theme.accentColor
    readonly property color grey: Theme.mutedColor

    header: ToolAppBar {
        model: screen.appBar
        IconButton {
            objectName: "otpRenameButton"
            visible: screen.canRename
            Accessible.name: qsTr("main.account.rename")
            iconPath: "assets/images/edit_icon.svg"
            iconSize: 24
            onClicked: screen.askRename()
        }
        IconButton {
            objectName: "otpDeleteButton"
            Accessible.name: qsTr("main.account.delete_account")
            iconPath: "assets/images/delete_icon.svg"
            iconSize: 26
            fillIcon: true
            onClicked: screen.askDelete()
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, body.implicitHeight + 32)
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: parent.width
            y: Math.max(16, (parent.height - implicitHeight) / 2 - 24)

            Text {
                id: scopeText
                objectName: "otpScope"
                x: 24
                width: parent.width - 48
                textFormat: Text.PlainText
                text: screen.scope
                font: Theme.displayLarge.font
                color: Theme.displayLarge.color
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Item { width: 1; height: 40 }

            Text {
                id: identityText
                objectName: "otpIdentity"
                x: 24
                width: parent.width - 48
                textFormat: Text.PlainText
                // An address breaks at its dots and its at sign, not inside a word.
                text: Texts.breakable(screen.identity)
                font.pixelSize: Theme.fontPx(24)
                font.weight: Font.DemiBold
                color: Theme.textColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Item { width: 1; height: 40 }

            // The code area: a tap copies the code.
            AbstractButton {
                id: codeArea
                objectName: "otpCodeArea"
                focusPolicy: Qt.TabFocus
                width: parent.width
                height: page.side
                onClicked: screen.copy()
                // Read out digit by digit, not as one large number.
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("accessibility.otp_code").replace(
                                     "{code}", screen.displayOtp.replace(/[^0-9]/g, "").split("").join(" "))
                // The focus shows as a ring around the countdown ring.
                background: Item {
                    Item {
                        anchors.centerIn: parent
                        width: page.side
                        height: page.side
                        FocusRing {
                            control: codeArea
                            itemRadius: page.side / 2
                        }
                    }
                }

                contentItem: Item {
                    Canvas {
                        id: ring
                        objectName: "otpRing"
                        // Texts inside the ring keep within this distance of its centre.
                        readonly property real innerRadius: page.ringInner
                        anchors.centerIn: parent
                        width: page.side; height: page.side
                        property real fill: screen.ringFill
                        onFillChanged: requestPaint()
                        onWidthChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d");
                            ctx.reset();
                            const r = width / 2 - 7.5;
                            ctx.lineWidth = 15;
                            ctx.strokeStyle = Theme.trackColor;
                            ctx.beginPath();
                            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI);
                            ctx.stroke();
                            if (fill > 0) {
                                ctx.strokeStyle = page.accent;
                                ctx.beginPath();
                                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + fill * 2 * Math.PI);
                                ctx.stroke();
                            }
                        }
                        Connections {
                            target: Theme
                            function onChanged() { ring.requestPaint() }
                        }
                    }

                    TextMetrics {
                        id: labelMetrics
                        font: label.font
                        text: label.text
                    }
                    Text {
                        id: label
                        objectName: "otpLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: codeText.top
                        width: page.besideCode(labelMetrics)
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        text: qsTr("main.otp.otp")
                        font.pixelSize: Theme.fontPx(18)
                        color: page.grey
                    }

                    Text {
                        id: codeText
                        objectName: "otpCode"
                        anchors.centerIn: parent
                        text: screen.displayOtp
                        font.pixelSize: page.side / 5.5
                        font.weight: Font.DemiBold
                        color: page.accent
                        maximumLineCount: 1
                    }

                    // In the last seconds of the period: the code that comes next, so nobody
                    // types one that ends on the way.
                    TextMetrics {
                        id: nextMetrics
                        font: nextCode.font
                        text: nextCode.text
                    }
                    Text {
                        id: nextCode
                        objectName: "otpNextCode"
                        visible: screen.nextDisplayOtp !== ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: codeText.bottom
                        width: page.besideCode(nextMetrics)
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        text: qsTr("main.otp.next_code") + " " + screen.nextDisplayOtp
                        font.pixelSize: Theme.fontPx(18)
                        font.weight: Font.DemiBold
                        color: page.grey
                    }

                    Text {
                        objectName: "otpCopied"
                        visible: screen.copied
                        anchors.horizontalCenter: parent.horizontalCenter
                        // Below the code: a box with an upper margin of side/2, centred in the area
                        // (and below the next code while that shows).
                        y: page.side * 0.75 - height / 2 + (nextCode.visible ? nextCode.height / 2 + 4 : 0)
                        width: Math.min(page.side * 0.6, page.chordAt(page.side / 4 + 2 * labelMetrics.height))
                        text: qsTr("main.otp.otp_copied")
                        font.pixelSize: Theme.fontPx(18)
                        color: page.grey
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }

            Item { width: 1; height: 40 }

            Text {
                id: countdown
                objectName: "otpCountdown"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: screen.remainingSeconds + " " + qsTr("main.otp.rest")
                font.pixelSize: Theme.fontPx(28)
                color: page.grey
                wrapMode: Text.Wrap
            }
        }
    }
}
