import QtQuick 2.15

// Base of every overlay view (dialog, bottom sheet, action sheet): its content. The shell puts
// it into the popup of its kind; its implicit size sizes the popup.
Item {
    property QtObject screen
    property QtObject route
}
