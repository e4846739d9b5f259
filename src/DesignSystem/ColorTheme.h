#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// The five colour themes, in the order of the settings swatches.
enum class ColorTheme { aqua, ocean, mint, light, purple };

QString toString(ColorTheme theme);
std::optional<ColorTheme> colorThemeFromString(const QString &raw);
QList<ColorTheme> allColorThemes();

} // namespace Nimbral
