#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Nimbral {

// Maps the system symbol names used by the screens ("sparkles",
// "trash.fill", ...) to glyphs of the bundled Material Icons font.
class SymbolMap {
public:
    static std::optional<char16_t> codepoint(const QString &symbol);
    // The glyph as text, or empty for an unknown name.
    static QString glyph(const QString &symbol);
    static QString materialName(const QString &symbol);
    static QStringList symbols();
};

} // namespace Nimbral
