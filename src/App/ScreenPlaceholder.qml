import QtQuick
import Nimbral

// Stands in for a section's screen until that screen is built.
ScreenScaffold {
    id: placeholder
    property string sectionId

    title: Localizer.L("section." + sectionId)

    EmptyStateView {
        width: parent.width
        systemImage: SectionCatalog.symbol(placeholder.sectionId)
        title: Localizer.L("section." + placeholder.sectionId)
        message: ""
    }
}
