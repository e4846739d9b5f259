#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// One colour theme: sixteen named colours, the identifier, the colour scheme
// the main window is forced to, and the strength of the background glows.
struct AppPalette {
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    QML_UNCREATABLE("palettes come from Theme")
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(QColor bgTop MEMBER bgTop CONSTANT)
    Q_PROPERTY(QColor bgBottom MEMBER bgBottom CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accent2 MEMBER accent2 CONSTANT)
    Q_PROPERTY(QColor magenta MEMBER magenta CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textTertiary MEMBER textTertiary CONSTANT)
    Q_PROPERTY(QColor cardStroke MEMBER cardStroke CONSTANT)
    Q_PROPERTY(QColor sidebarFill MEMBER sidebarFill CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor overlayStrong MEMBER overlayStrong CONSTANT)
    Q_PROPERTY(QColor overlayWeak MEMBER overlayWeak CONSTANT)
    Q_PROPERTY(double glowScale MEMBER glowScale CONSTANT)
    Q_PROPERTY(QColor logoTileA MEMBER logoTileA CONSTANT)
    Q_PROPERTY(QColor logoTileB MEMBER logoTileB CONSTANT)
    Q_PROPERTY(QColor logoTileC MEMBER logoTileC CONSTANT)
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)

public:
    enum class Scheme { dark, light };

    QString id;
    Scheme scheme = Scheme::dark;
    QColor bgTop;
    QColor bgBottom;
    QColor accent;
    QColor accent2;
    QColor magenta;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor cardStroke;
    QColor sidebarFill;
    QColor hairline;
    QColor overlayStrong;
    QColor overlayWeak;
    double glowScale = 1.0;
    QColor logoTileA;
    QColor logoTileB;
    QColor logoTileC;

    bool isDark() const { return scheme == Scheme::dark; }
    // The keyboard focus ring: the accent, moved toward the text colour until
    // it stands out 3:1 from the backgrounds and cards it is drawn on.
    QColor focusRing() const;
    // The opaque surfaces a focus ring can sit on.
    QList<QColor> focusSurfaces() const;

    // Palettes are the same theme when their identifiers are equal.
    bool operator==(const AppPalette &other) const { return id == other.id; }

    static const AppPalette &aqua();
    static const AppPalette &ocean();
    static const AppPalette &mint();
    static const AppPalette &light();
    static const AppPalette &purple();
    static const QList<AppPalette> &all();
    // Exact, case-sensitive match on the identifier; anything else is aqua.
    static AppPalette with(const QString &id);
};

// sRGB colour from components in 0...1.
QColor rgb(double red, double green, double blue, double alpha = 1.0);

// The contrast ratio of two opaque colours (1 to 21), as the web's
// accessibility guidelines define it.
double contrastRatio(const QColor &a, const QColor &b);

} // namespace Nimbral
