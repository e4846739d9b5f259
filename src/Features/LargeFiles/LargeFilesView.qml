import QtQuick
import Nimbral

// Placeholder until the screen is built.
ScreenPlaceholder {
    sectionId: "largeFiles"
}
