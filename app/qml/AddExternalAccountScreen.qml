import QtQuick 2.15
import QtQuick.Controls 2.15
import Quorvant 1.0

// An account of another service without a camera: a pasted link, or issuer, name and secret
// typed in, with algorithm, digits and period behind "Advanced". Enter adds, Esc goes back.
ScreenPage {
    id: page
    objectName: "addExternalAccountScreen"
    required property AddExternalAccountScreenModel screen
    property bool advancedOpen: false
    property string algorithm: "SHA1"
    property int digits: 6

    header: ToolAppBar {
        model: screen.appBar
    }

    function submit() {
        if (linkField.text.trim() !== "")
            screen.submitLink(linkField.text);
        else
            screen.submitForm(issuerField.text, nameField.text, secretField.text, page.algorithm,
                              page.digits, periodField.text);
    }

    // A row of choices, one of them taken; each reached with Tab and taken with Space or Enter.
    component Choices: Row {
        id: choices
        property var options: []
        property var current
        property string namePrefix
        signal chosen(var value)
        spacing: 8
        Repeater {
            model: choices.options
            delegate: AbstractButton {
                id: chip
                objectName: choices.namePrefix + modelData
                readonly property bool taken: choices.current === modelData
                Accessible.role: Accessible.RadioButton
                Accessible.name: String(modelData)
                Accessible.checked: taken
                focusPolicy: Qt.TabFocus
                height: 38
                width: Math.max(56, chipText.implicitWidth + 24)
                onClicked: choices.chosen(modelData)
                background: Rectangle {
                    radius: 19
                    color: chip.taken ? Theme.accentColor : "transparent"
                    border.color: chip.taken ? Theme.accentColor : Qt.rgba(0.5, 0.5, 0.5, 0.5)
                    FocusRing {
                        control: chip
                        itemRadius: 19
                    }
                }
                contentItem: Text {
                    id: chipText
                    text: String(modelData)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: chip.taken ? "white" : Theme.textColor
                    font.pixelSize: Theme.fontPx(15)
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: form.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            x: 24
            y: 12
            width: Math.min(flick.width - 48, Theme.maxContentWidth)
            spacing: 14

            LabeledField {
                id: linkField
                objectName: "addTextLink"
                width: parent.width
                label: qsTr("main.add_text.link")
                placeholder: "otpauth://…"
                error: screen.linkError
                onAccepted: page.submit()
                Component.onCompleted: field.forceActiveFocus()
            }

            Text {
                width: parent.width
                text: qsTr("main.add_text.or_form")
                color: Theme.textColor
                font.pixelSize: Theme.fontPx(15)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                topPadding: 6
            }

            LabeledField {
                id: issuerField
                objectName: "addTextIssuer"
                width: parent.width
                label: qsTr("main.add_text.issuer")
                error: screen.labelError
                onAccepted: page.submit()
            }

            LabeledField {
                id: nameField
                objectName: "addTextName"
                width: parent.width
                label: qsTr("main.add_text.name")
                onAccepted: page.submit()
            }

            LabeledField {
                id: secretField
                objectName: "addTextSecret"
                width: parent.width
                label: qsTr("main.add_text.secret")
                placeholder: "JBSW Y3DP EHPK 3PXP"
                error: screen.secretError
                field.font.family: Theme.monospaceFontFamily
                onAccepted: page.submit()
            }

            AbstractButton {
                id: foldButton
                objectName: "addTextAdvanced"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("main.add_text.advanced")
                focusPolicy: Qt.TabFocus
                width: parent.width
                height: 44
                onClicked: page.advancedOpen = !page.advancedOpen
                background: Rectangle {
                    radius: 8
                    color: foldButton.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                    FocusRing {
                        control: foldButton
                        gap: 0
                        itemRadius: 8
                    }
                }
                contentItem: Row {
                    spacing: 8
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize: Qt.size(20, 20)
                        rotation: page.advancedOpen ? 90 : 0
                        source: Theme.icon("assets/images/chevron_right.svg", Theme.accentColor)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("main.add_text.advanced")
                        color: Theme.accentColor
                        font.pixelSize: Theme.fontPx(16)
                        font.weight: Font.Medium
                    }
                }
            }

            Column {
                objectName: "addTextAdvancedFold"
                width: parent.width
                spacing: 10
                visible: page.advancedOpen

                Text {
                    width: parent.width
                    text: qsTr("main.add_text.algorithm")
                    color: Theme.mutedColor
                    font.pixelSize: Theme.fontPx(13)
                }
                Choices {
                    namePrefix: "addTextAlgorithm:"
                    options: screen.algorithms
                    current: page.algorithm
                    onChosen: (value) => page.algorithm = value
                }
                Text {
                    width: parent.width
                    text: qsTr("main.add_text.digits")
                    color: Theme.mutedColor
                    font.pixelSize: Theme.fontPx(13)
                }
                Choices {
                    namePrefix: "addTextDigits:"
                    options: screen.digitChoices
                    current: page.digits
                    onChosen: (value) => page.digits = value
                }
                LabeledField {
                    id: periodField
                    objectName: "addTextPeriod"
                    width: parent.width
                    label: qsTr("main.add_text.period")
                    text: "30"
                    error: screen.periodError
                    field.inputMethodHints: Qt.ImhDigitsOnly
                    onAccepted: page.submit()
                }
            }

            Item { width: 1; height: 4 }

            Button {
                id: addButton
                objectName: "addTextButton"
                Accessible.name: qsTr("main.account.add_account")
                width: parent.width
                height: 52
                focusPolicy: Qt.TabFocus
                onClicked: page.submit()
                contentItem: Text {
                    text: qsTr("main.account.add_account")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.fontPx(17)
                    font.weight: Font.Medium
                    color: Theme.textColor
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 14
                    color: addButton.pressed ? Qt.darker(Theme.surfaceColor, 1.08) : Theme.surfaceColor
                    border.color: Qt.rgba(0, 0, 0, 0.06)
                    FocusRing {
                        control: addButton
                        itemRadius: 14
                    }
                }
            }
        }
    }
}
