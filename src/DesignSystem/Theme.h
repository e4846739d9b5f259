#pragma once

#include "AppPalette.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Nimbral {

// Every colour of the interface. The palette in force is a plain process-wide
// value, not an observable one: a change becomes visible because the root
// content is rebuilt when the theme text of the settings changes.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Nimbral::AppPalette current READ currentPalette CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor lime READ lime CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor indigo READ indigo CONSTANT)
    Q_PROPERTY(QColor brandGlow READ brandGlow CONSTANT)
    // The status colours as text: readable on the current theme's cards.
    Q_PROPERTY(QColor successText READ successText CONSTANT)
    Q_PROPERTY(QColor warningText READ warningText CONSTANT)
    Q_PROPERTY(QColor orangeText READ orangeText CONSTANT)
    Q_PROPERTY(QColor dangerText READ dangerText CONSTANT)
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(QString systemFamily READ systemFamily CONSTANT)
    // Text styles in device-independent pixels.
    Q_PROPERTY(int body MEMBER m_body CONSTANT)
    Q_PROPERTY(int callout MEMBER m_callout CONSTANT)
    Q_PROPERTY(int caption MEMBER m_caption CONSTANT)
    Q_PROPERTY(int caption2 MEMBER m_caption2 CONSTANT)
    Q_PROPERTY(int headline MEMBER m_headline CONSTANT)
    Q_PROPERTY(int subheadline MEMBER m_subheadline CONSTANT)
    Q_PROPERTY(int title3 MEMBER m_title3 CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);
    static Theme *create(QQmlEngine *, QJSEngine *);

    static const AppPalette &current();
    // Also gives the application the palette's colours for the built-in
    // controls (tooltips, text fields, menus).
    static void setCurrent(const AppPalette &palette);
    // The built-in controls' colours in the palette's scheme, in every
    // colour group.
    static QPalette controlPalette(const AppPalette &palette);
    // Qt Quick Controls read their colours from the palette of the window or
    // item above them, not from the application's: sets every role there.
    static void applyControlPalette(QObject *windowOrItem, const AppPalette &palette);

    static QColor success();
    static QColor lime();
    static QColor warning();
    static QColor orange();
    static QColor danger();
    static QColor teal();
    static QColor indigo();
    // The glow every caller of the brand mark passes.
    static QColor brandGlow();

    static QColor successText() { return readable(success()); }
    static QColor warningText() { return readable(warning()); }
    static QColor orangeText() { return readable(orange()); }
    static QColor dangerText() { return readable(danger()); }
    // The colour darkened (light themes) or lightened (dark themes) just as
    // far as text in it reaches a contrast of 4.5:1 on the current theme's
    // window and cards, with some to spare for the glows and smoothing.
    static QColor readable(const QColor &color);
    // The same for text on a fill of the colour itself at `alpha` (a badge),
    // laid on those grounds.
    static QColor readableOnTint(const QColor &color, double alpha);
    // The contrast ratio of two opaque colours as the web accessibility
    // guidelines define it (1 to 21).
    static double contrast(const QColor &a, const QColor &b);
    // The colour of a label on a linear gradient through `stops`: white
    // where it reads at 4.5:1 over the whole gradient, else the gradient's
    // own hue darkened until it reads at 10:1 there (black at worst).
    static QColor inkOn(const QList<QColor> &stops);

    // Linear sRGB mix towards other by a clamped fraction; always opaque.
    static QColor blend(const QColor &receiver, double fraction, const QColor &other);
    // The stops of the angular ring gradient: the colours and the first one
    // again; an empty list gives the accent alone.
    static QList<QColor> ringGradient(const QList<QColor> &colors);

    static QString roundedFamily();
    static QString iconFamily();
    static QString monoFamily();
    static QString systemFamily();

    AppPalette currentPalette() const { return current(); }
    Q_INVOKABLE QColor blended(const QColor &receiver, double fraction, const QColor &other) const;
    Q_INVOKABLE QColor withAlpha(const QColor &color, double alpha) const;
    Q_INVOKABLE QColor readableColor(const QColor &color) const { return readable(color); }
    Q_INVOKABLE QColor readableOnTintColor(const QColor &color, double alpha) const
    {
        return readableOnTint(color, alpha);
    }
    Q_INVOKABLE QColor inkOnGradient(const QVariantList &colors) const;
    Q_INVOKABLE QVariantList ringStops(const QVariantList &colors) const;
    // The focus ring's colour where it lies on `surface` (a chosen segment's
    // fill): the theme's own ring where it stands out there, else the plainest
    // colour that does.
    Q_INVOKABLE QColor focusRingOn(const QColor &surface) const;

private:
    int m_body = 13;
    int m_callout = 12;
    int m_caption = 11;
    int m_caption2 = 10;
    int m_headline = 14;
    int m_subheadline = 12;
    int m_title3 = 16;
};

} // namespace Nimbral
