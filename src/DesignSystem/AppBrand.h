#pragma once

#include <QImage>

#include <optional>

namespace Nimbral {

// The brand mark rendered once for the tray.
class AppBrand {
public:
    // Rendered on first use at 18 points and the primary screen's pixel
    // ratio (2.0 without a screen), with the palette of that moment; absent
    // when rendering gave nothing.
    static const std::optional<QImage> &menuBarIcon();
    // One rendering; what menuBarIcon() is made of.
    static std::optional<QImage> renderIcon(double size, double scale);

    // Names the application as its desktop entry does ("Nimbral", which the
    // tray item also reports as its identifier and title), points windows at
    // that entry and gives them the installed brand icon (the rendered mark
    // when the icon theme has none, set a moment later: it is drawn on a
    // worker).
    static void applyDesktopIdentity();
};

} // namespace Nimbral
