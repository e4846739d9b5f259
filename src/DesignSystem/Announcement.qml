import QtQuick

// Tells a screen reader something that happens where the keyboard stays
// (a section opened from its sidebar row): a notification that appears with
// the words, which screen readers speak as it shows. Qt 6.4 has no
// announcement of its own, and a screen reader drops the description
// changes it sends.
Item {
    id: announcement
    // What was said last.
    property string text
    // Shown since the last `say`; never shown without words, which a screen
    // reader would say as an empty notification.
    property bool saying: false

    width: 1
    height: 1
    visible: saying && text.length > 0

    function say(words) {
        announcement.saying = false
        announcement.text = words
        announcement.saying = true
    }

    Accessible.role: Accessible.Notification
    Accessible.name: announcement.text
}
