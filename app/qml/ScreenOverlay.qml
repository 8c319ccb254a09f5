import QtQuick 2.15
import Quorvant 1.0

// Base of every overlay view (dialog, bottom sheet, action sheet): its content. The shell puts
// it into the popup of its kind; its implicit size sizes the popup. Like a page, each overlay
// declares its own typed `screen`.
Item {
    property Route route
}
