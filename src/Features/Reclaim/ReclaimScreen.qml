import QtQuick
import Nimbral

// Placeholder until the generic reclaim screen is built; `feature` names the
// section whose feature it shows.
ScreenPlaceholder {
    property string feature
    sectionId: feature
}
