#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

class QQmlEngine;

namespace qv {

struct CustomerTheme;

// QFont weight for a CSS weight (100 thin .. 400 regular .. 700 bold .. 900 black).
int qtWeight(int cssWeight);

// The theme as QML sees it (singleton "Theme" of the module Quorvant). Built from the customer
// parameters; rebuild() reads them again and every binding on the theme follows. Colours that
// the customer may leave unset are offered twice: as the value or null (fontColor, iconColor,
// cardColor), and resolved with the usual fall-back (textColor, accentColor, surfaceColor).
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QVariant cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY changed)
    Q_PROPERTY(QColor dialogBackgroundColor READ dialogBackgroundColor NOTIFY changed)
    Q_PROPERTY(QVariant fontColor READ fontColor NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QVariant iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QString titleFontFamily READ titleFontFamily CONSTANT)
    Q_PROPERTY(QString monospaceFontFamily READ monospaceFontFamily CONSTANT)
    Q_PROPERTY(QColor toolIconColor READ toolIconColor NOTIFY changed)
    Q_PROPERTY(QColor inkColor READ inkColor CONSTANT)
    Q_PROPERTY(QColor mutedColor READ mutedColor CONSTANT)
    Q_PROPERTY(QColor trackColor READ trackColor CONSTANT)
    Q_PROPERTY(QColor warningCardColor READ warningCardColor CONSTANT)
    Q_PROPERTY(QColor scrimColor READ scrimColor CONSTANT)
    Q_PROPERTY(QColor toastColor READ toastColor CONSTANT)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QColor destructiveColor READ destructiveColor CONSTANT)
    Q_PROPERTY(QColor deadAccountColor READ deadAccountColor CONSTANT)
    Q_PROPERTY(QColor approveColor READ approveColor CONSTANT)
    Q_PROPERTY(QColor denyColor READ denyColor CONSTANT)
    Q_PROPERTY(QVariantMap displayLarge READ displayLarge NOTIFY changed)
    Q_PROPERTY(QVariantMap titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(QVariantMap bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY changed)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
    Q_PROPERTY(int maxContentWidth READ maxContentWidth CONSTANT)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // How much larger than designed the text is drawn: the system's font size (or
    // QV_FONT_SCALE) against the size the screens were drawn for.
    Q_PROPERTY(qreal fontScale READ fontScale NOTIFY changed)
public:
    // The root replaces the secondary colour of the customer theme with this one.
    static constexpr QRgb secondary = 0xFF00ACC1;
    // Where the customer gives no colour: the toolkit's light defaults.
    static constexpr QRgb defaultPageColor = 0xFFFAFAFA;
    static constexpr QRgb defaultSurfaceColor = 0xFFFFFFFF;
    static constexpr QRgb defaultPrimary = 0xFF2196F3;
    static constexpr QRgb defaultBodyTextColor = 0xDD000000;
    // Fixed colours no customer theme changes. The dark grey-blue of icons and texts on light
    // ground, used where the customer gives no icon colour.
    static constexpr QRgb ink = 0xFF32454D;
    static constexpr QRgb muted = 0xFF8A979C;
    static constexpr QRgb track = 0xFFE3E8EB;
    static constexpr QRgb warningCard = 0xFFE0E0E0;
    static constexpr QRgb scrim = 0xCC000000;
    // A passing message over the page (a change that failed), white text on it.
    static constexpr QRgb toast = 0xE6323232;
    // Three reds on purpose: a wrong input, a destructive action, an account that no longer works.
    static constexpr QRgb error = 0xFFD32F2F;
    static constexpr QRgb destructive = 0xFFE53935;
    static constexpr QRgb deadAccount = 0xFFD84315;
    // The approval sheet's two answers.
    static constexpr QRgb approve = 0xFF56B561;
    static constexpr QRgb deny = 0xFFFF7E85;
    // The title bars' font; the shell maps it to the heavy weights of the bundled font.
    static constexpr const char *titleFont = "SFPro";
    // Keys typed by hand: every character as wide as the next, so their groups line up.
    static constexpr const char *monospaceFont = "monospace";
    // Colour change between two themes.
    static constexpr int changeDuration = 200;
    // Wider than any phone in portrait, narrow enough that lines stay readable.
    static constexpr int contentWidthLimit = 560;

    explicit Theme(QObject *parent = nullptr);

    // The process-wide theme QML sees.
    static Theme *instance();

    // Registers the singleton and the logo image provider with `engine` (the type registration
    // itself happens once per process).
    static void expose(QQmlEngine *engine, Theme *theme);

    // Reads CustomerParams::getTheme() and the customer colours again.
    void rebuild();

    bool dark() const { return m_dark; }
    QColor backgroundColor() const { return m_background; }
    QVariant cardColor() const { return m_card; }
    QColor surfaceColor() const { return m_surface; }
    QColor dialogBackgroundColor() const { return m_dialog; }
    QVariant fontColor() const { return m_font; }
    QColor textColor() const { return m_text; }
    QVariant iconColor() const { return m_icon; }
    QColor accentColor() const { return m_accent; }
    QColor primaryColor() const { return QColor::fromRgba(defaultPrimary); }
    QColor secondaryColor() const { return QColor::fromRgba(secondary); }
    QString fontFamily() const { return m_fontFamily; }
    QString titleFontFamily() const { return QString::fromLatin1(titleFont); }
    QString monospaceFontFamily() const { return QString::fromLatin1(monospaceFont); }
    // The customer's icon colour, else ink.
    QColor toolIconColor() const { return m_icon.isValid() ? m_icon.value<QColor>() : QColor::fromRgba(ink); }
    QColor inkColor() const { return QColor::fromRgba(ink); }
    QColor mutedColor() const { return QColor::fromRgba(muted); }
    QColor trackColor() const { return QColor::fromRgba(track); }
    QColor warningCardColor() const { return QColor::fromRgba(warningCard); }
    QColor scrimColor() const { return QColor::fromRgba(scrim); }
    QColor toastColor() const { return QColor::fromRgba(toast); }
    QColor errorColor() const { return QColor::fromRgba(error); }
    QColor destructiveColor() const { return QColor::fromRgba(destructive); }
    QColor deadAccountColor() const { return QColor::fromRgba(deadAccount); }
    QColor approveColor() const { return QColor::fromRgba(approve); }
    QColor denyColor() const { return QColor::fromRgba(deny); }
    // Text styles as {font, color}: `font: Theme.displayLarge.font`.
    QVariantMap displayLarge() const { return m_displayLarge; }
    QVariantMap titleLarge() const { return m_titleLarge; }
    QVariantMap bodyMedium() const { return m_bodyMedium; }
    // "image://customer/logo/<revision>" when the customer has a logo, else empty.
    QUrl logoSource() const { return m_logo; }
    int animationDuration() const { return changeDuration; }
    // The phone layout's widest: a wider desktop window centres it and leaves the sides empty.
    int maxContentWidth() const { return contentWidthLimit; }
    int revision() const { return m_revision; }

    qreal fontScale() const { return m_fontScale; }
    // A designed text size in pixels at the current scale: `font.pixelSize: Theme.fontPx(16)`.
    // Views read it once, when they are made.
    Q_INVOKABLE int fontPx(qreal designed) const { return qRound(designed * m_fontScale); }
    // The scale from the platform's font, or from QV_FONT_SCALE (0.5 .. 3) when that is set.
    static qreal platformFontScale();
    // Changes the scale for views made from now on (tests and the screenshot tool).
    void setFontScale(qreal scale);

    // An image of the app's assets drawn in one colour:
    // `source: Theme.icon("assets/images/settings_icon.svg", Theme.accentColor)`.
    Q_INVOKABLE QUrl icon(const QString &assetPath, const QColor &color) const;
    // An image of the app's assets (its path, or its "qrc:/" URL) in its own colours, drawn as
    // the icons are. A file URL would go through the toolkit's image view, which asks the image
    // reader for every format it knows, and that loads every image-format plugin (and the JPEG
    // library with them), whatever the file's own format.
    Q_INVOKABLE QUrl asset(const QString &assetPath) const;

Q_SIGNALS:
    void changed();

private:
    bool m_dark = false;
    QColor m_background, m_surface, m_dialog, m_text, m_accent;
    QVariant m_card, m_font, m_icon;
    QString m_fontFamily;
    QVariantMap m_displayLarge, m_titleLarge, m_bodyMedium;
    QUrl m_logo;
    int m_revision = 0;
    qreal m_fontScale = 1.0;
};

} // namespace qv
