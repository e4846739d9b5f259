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
};

} // namespace Nimbral
