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
    Q_PROPERTY(QVariantMap displayLarge READ displayLarge NOTIFY changed)
    Q_PROPERTY(QVariantMap titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(QVariantMap bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY changed)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    // The root replaces the secondary colour of the customer theme with this one.
    static constexpr QRgb secondary = 0xFF00ACC1;
    // Where the customer gives no colour: the toolkit's light defaults.
    static constexpr QRgb defaultPageColor = 0xFFFAFAFA;
    static constexpr QRgb defaultSurfaceColor = 0xFFFFFFFF;
    static constexpr QRgb defaultPrimary = 0xFF2196F3;
    static constexpr QRgb defaultBodyTextColor = 0xDD000000;
    // Colour change between two themes.
    static constexpr int changeDuration = 200;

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
    // Text styles as {font, color}: `font: Theme.displayLarge.font`.
    QVariantMap displayLarge() const { return m_displayLarge; }
    QVariantMap titleLarge() const { return m_titleLarge; }
    QVariantMap bodyMedium() const { return m_bodyMedium; }
    // "image://customer/logo/<revision>" when the customer has a logo, else empty.
    QUrl logoSource() const { return m_logo; }
    int animationDuration() const { return changeDuration; }
    int revision() const { return m_revision; }

    // An image of the app's assets drawn in one colour:
    // `source: Theme.icon("assets/images/settings_icon.svg", Theme.accentColor)`.
    Q_INVOKABLE QUrl icon(const QString &assetPath, const QColor &color) const;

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
};

} // namespace qv
