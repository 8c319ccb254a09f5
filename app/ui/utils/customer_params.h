#pragma once

#include "utils/support/json_functions.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRgb>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class SecureKeyValueStorage;

// One text style of the theme; a colour of none means "the toolkit's default".
struct ThemeTextStyle {
    QString fontFamily;
    int fontWeight = 400;
    qreal fontSize = 14;
    bool italic = false;
    std::optional<QRgb> color;

    bool operator==(const ThemeTextStyle &other) const = default;
};

// The colour and text theme built from the customer parameters; the QML theme object reads it.
struct CustomerTheme {
    bool dark = false;
    std::optional<QRgb> backgroundColor;
    std::optional<QRgb> cardColor;
    std::optional<QRgb> dialogBackgroundColor;
    QString fontFamily;
    ThemeTextStyle displayLarge;
    ThemeTextStyle titleLarge;
    ThemeTextStyle bodyMedium;

    bool operator==(const CustomerTheme &other) const = default;
};

// The look and identity of the customer organisation the user's accounts belong to, and the
// texts of the chosen language: one set for the whole process, restored at start, stored under
// "customerparams" (colours, logo name, scope, region, time stamp) with the logo bytes beside the
// storage file in "icon.bin".
class CustomerParams {
public:
    CustomerParams() = delete;

    static constexpr QRgb defaultBackgroundColor = 0xFFF0F4F7;
    static constexpr QRgb defaultIconColor = 0xFF4082BC;
    // Where a screen has no customer font colour.
    static constexpr QRgb fallbackFontColor = 0xFF32454D;

    static inline std::optional<QString> regionId;
    // None: no customer theme applies.
    static inline std::optional<QString> scope;
    static inline std::optional<QDateTime> date;
    static inline std::optional<QRgb> backgroundColor = defaultBackgroundColor;
    static inline std::optional<QRgb> fontColor;
    static inline std::optional<QRgb> cardColor;
    static inline std::optional<QRgb> iconColor = defaultIconColor;
    static inline std::optional<QByteArray> logo;
    // The logo decoded, once, when it was set; a null image without a logo. Safe on any thread.
    static QImage logoImage();
    // The logo's name as the service reported it; none when the customer has no logo.
    static inline std::optional<QString> icon;
    // "ru" or "en"; none until the first load.
    static inline std::optional<QString> lang;

    // The parsed texts of `lang` (kept by the text lookup tr()).
    static const Json &localText();
    static SecureKeyValueStorage &securityStorage();

    // Loads the Russian start texts and restores the stored parameters. Called once at start.
    // A stored "lang" is left as it is: the device's language follows at once and stores its own.
    static QCoro::Task<void> init();

    // "ru_RU" gives Russian, every other locale text English. Throws when the texts cannot be
    // loaded (the current ones stay) and when "lang" cannot be stored.
    static QCoro::Task<void> loadLocalText(QString locale);

    // Sets (or, with no scope, clears) the customer parameters and stores them. `colors` is a
    // colour map ("backgroundColor", "fontColor", "cardColor", "iconColor"; names in any letter
    // case); none or JSON null selects the built-in colours. `logo` must already hold the new
    // logo's bytes when `newIcon` is given; no `newIcon` drops the logo. New logo bytes are
    // decoded beside the UI within customer_logo's limits; a logo that fails is dropped with its
    // name (the rest of the set still applies), so it is neither stored nor tried again.
    static QCoro::Task<void> setTheme(std::optional<QString> scope, std::optional<Json> colors = std::nullopt,
                                      std::optional<QDateTime> date = std::nullopt,
                                      std::optional<QString> newIcon = std::nullopt,
                                      std::optional<QString> region = std::nullopt);

    // Takes the four colours from a colour map; a member that is absent or not an integer gives
    // none (no fall-back to the defaults). The alpha byte is always made opaque.
    static void setColors(const Json &map);

    // Writes the logo file (when there is a logo) and the stored form.
    static QCoro::Task<void> saveTheme();

    // The stored form: the empty text without a scope, otherwise the compact JSON object.
    static QString getJson();

    static CustomerTheme getTheme();

    // The logo file beside the storage file.
    static QString logoFilePath();

private:
    // Loads and sets the texts of the locale text's language without storing it; returns the
    // language.
    static QString applyLocalText(const QString &locale);
};

} // namespace qv
