#include "ui/utils/customer_params.h"

#include "assets/assets.h"
#include "ui/utils/customer_logo.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/errors.h"
#include "utils/support/tr.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>

namespace qv {

namespace {

Json colorJson(const std::optional<QRgb> &color) {
    return color ? Json(quint32(*color)) : Json(nullptr);
}

Json textJson(const std::optional<QString> &text) {
    return text ? Json(toStd(*text)) : Json(nullptr);
}

// An integer member of a colour map as an opaque colour; anything else is no colour.
std::optional<QRgb> colorFrom(const Json &map, std::string_view member) {
    const Json *value = uncGet(map, member);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // Only the lower 24 bits count; negative or oversized integers still give a colour.
    const quint64 bits = value->is_number_unsigned() ? value->get<quint64>() : quint64(value->get<qint64>());
    return QRgb(bits & 0xFFFFFFu) | 0xFF000000u;
}

std::optional<QByteArray> readLogoFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The decoded logo and the bytes it came from: the same bytes are not decoded again.
struct DecodedLogo {
    QMutex mutex;
    QByteArray bytes;
    QImage image;
};
DecodedLogo &decodedLogo() {
    static DecodedLogo logo;
    return logo;
}

void setDecodedLogo(const QByteArray &bytes, const QImage &image) {
    DecodedLogo &d = decodedLogo();
    QMutexLocker lock(&d.mutex);
    d.bytes = bytes;
    d.image = image;
}

// The decoded picture of `bytes`, already known or decoded now (null: not a logo of ours).
QCoro::Task<QImage> decodedFor(QByteArray bytes) {
    {
        DecodedLogo &d = decodedLogo();
        QMutexLocker lock(&d.mutex);
        if (!d.image.isNull() && d.bytes == bytes)
            co_return d.image;
    }
    co_return co_await customer_logo::decodeAside(std::move(bytes), customer_logo::budget());
}

void resetColors() {
    CustomerParams::backgroundColor = CustomerParams::defaultBackgroundColor;
    CustomerParams::fontColor.reset();
    CustomerParams::cardColor.reset();
    CustomerParams::iconColor = CustomerParams::defaultIconColor;
}
} // namespace

const Json &CustomerParams::localText() {
    return qv::localText();
}

SecureKeyValueStorage &CustomerParams::securityStorage() {
    return SecureKeyValueStorage::instance();
}

QImage CustomerParams::logoImage() {
    DecodedLogo &d = decodedLogo();
    QMutexLocker lock(&d.mutex);
    return d.image;
}

QString CustomerParams::logoFilePath() {
    return securityStorage().directory() + QStringLiteral("/icon.bin");
}

QCoro::Task<void> CustomerParams::init() {
    // Every start stores the device's language right after this; storing Russian over it first
    // would cost two saves of the whole store at each start of an English device.
    const std::optional<QString> storedLanguage = co_await securityStorage().read(storage_key::language);
    if (storedLanguage) {
        applyLocalText(QStringLiteral("ru_RU"));
    } else {
        co_await loadLocalText(QStringLiteral("ru_RU"));
    }

    const std::optional<QString> stored = co_await securityStorage().read(storage_key::customerParams);
    Json params;
    if (stored && !stored->isEmpty()) {
        const QByteArray utf8 = stored->toUtf8();
        // A damaged stored form must not keep the app from starting: it counts as nothing stored,
        // and the next settings refresh brings the customer's theme back. Read in linear time: a
        // plain parse looks each member name up one by one.
        try {
            params = jsonDecodeBounded(std::string_view(utf8.constData(), size_t(utf8.size())));
        } catch (const FormatException &) {
        }
    }
    if (!params.is_object()) {
        co_await setTheme(std::nullopt);
        co_return;
    }

    std::optional<QString> storedIcon = jsonText(jsonGet(params, "icon"));
    if (storedIcon) {
        logo = readLogoFile(logoFilePath());
        if (!logo)
            storedIcon.reset();
        else
            QFile::setPermissions(logoFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // A missing time stamp restores as 1970, so that any settings of the service count as newer.
    qint64 ms = 0;
    if (const Json *d = jsonGet(params, "date"); d && d->is_number_integer())
        ms = d->get<qint64>();
    const QDateTime restoredDate = QDateTime::fromMSecsSinceEpoch(ms);

    co_await setTheme(jsonText(jsonGet(params, "scope")), params, restoredDate, storedIcon,
                      jsonText(jsonGet(params, "regionId")));
}

QString CustomerParams::applyLocalText(const QString &locale) {
    const QString language = locale == QLatin1String("ru_RU") ? QStringLiteral("ru") : QStringLiteral("en");
    // A Russian device loads Russian twice at start (the start texts, then its own language):
    // texts this function set and nobody replaced since are those of the file already, and
    // setting them again would make every screen translate itself again for nothing.
    static std::optional<quint64> ownGeneration;
    if (lang == language && ownGeneration == localTextGeneration())
        return language;
    const QString path =
        assetFilePath(QStringLiteral("assets/localization/") + language + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageException("cannot read " + toStd(path) + ": " + toStd(file.errorString()));
    const QByteArray bytes = file.readAll();
    // Throws FormatException on malformed text and TypeError when it is not an object.
    Json texts = jsonDecodeUnc(std::string_view(bytes.constData(), size_t(bytes.size())));

    lang = language;
    setLocalText(std::move(texts));
    ownGeneration = localTextGeneration();
    return language;
}

QCoro::Task<void> CustomerParams::loadLocalText(QString locale) {
    const QString language = applyLocalText(locale);
    co_await securityStorage().write(storage_key::language, language);
}

QCoro::Task<void> CustomerParams::setTheme(std::optional<QString> newScope, std::optional<Json> colors,
                                           std::optional<QDateTime> newDate, std::optional<QString> newIcon,
                                           std::optional<QString> region) {
    // Decoded before anything changes: the set below is taken whole, with no wait inside it, so
    // that an overlapping call cannot mix its logo into this one's parameters.
    std::optional<QByteArray> newLogo = newScope && newIcon ? logo : std::nullopt;
    QImage newImage;
    if (newLogo) {
        newImage = co_await decodedFor(*newLogo);
        if (newImage.isNull()) {
            qWarning("The customer logo is no picture this app shows; it is dropped");
            newLogo.reset();
            newIcon.reset();
            // A file left from an earlier version would be read, and refused, at every start.
            QFile::remove(logoFilePath());
        }
    }
    if (!newScope) {
        regionId.reset();
        scope.reset();
        date.reset();
        logo.reset();
        icon.reset();
        resetColors();
        setDecodedLogo({}, {});
    } else {
        scope = std::move(newScope);
        regionId = region.value_or(QStringLiteral("ru"));
        date = std::move(newDate);
        icon = std::move(newIcon);
        logo = std::move(newLogo);
        setDecodedLogo(logo.value_or(QByteArray()), newImage);
        // A colour map that is not an object is as good as none: the built-in colours apply.
        if (colors && colors->is_object())
            setColors(*colors);
        else
            resetColors();
    }
    co_await saveTheme();
}

void CustomerParams::setColors(const Json &map) {
    backgroundColor = colorFrom(map, "backgroundColor");
    fontColor = colorFrom(map, "fontColor");
    cardColor = colorFrom(map, "cardColor");
    iconColor = colorFrom(map, "iconColor");
}

QCoro::Task<void> CustomerParams::saveTheme() {
    // A start restores the logo from its file and stores the theme again: the same bytes are not
    // written (and waited for) again.
    if (logo && readLogoFile(logoFilePath()) != logo) {
        const QString dir = securityStorage().directory();
        if (!QDir(dir).exists()) {
            if (!QDir().mkpath(dir))
                throw StorageException("cannot create " + toStd(dir));
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Replaced whole, so a failed save leaves the previous logo readable.
        QSaveFile file(logoFilePath());
        // Owner-only like the storage file beside it: the logo tells which organisation the user
        // works for. Set on the new file before it takes the old one's place.
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            file.write(*logo) != logo->size() || !file.commit())
            throw StorageException("cannot write " + toStd(logoFilePath()) + ": " +
                                   toStd(file.errorString()));
    }
    co_await securityStorage().write(storage_key::customerParams, getJson());
}

QString CustomerParams::getJson() {
    if (!scope)
        return QString();
    Json stored = Json::object();
    stored["backgroundColor"] = colorJson(backgroundColor);
    stored["fontColor"] = colorJson(fontColor);
    stored["cardColor"] = colorJson(cardColor);
    stored["iconColor"] = colorJson(iconColor);
    stored["icon"] = textJson(icon);
    stored["scope"] = textJson(scope);
    stored["regionId"] = textJson(regionId);
    stored["date"] = date && date->isValid() ? Json(date->toMSecsSinceEpoch()) : Json(nullptr);
    return jsonCompact(stored);
}

CustomerTheme CustomerParams::getTheme() {
    const QString roboto = QStringLiteral("Roboto");
    CustomerTheme theme;
    theme.backgroundColor = backgroundColor;
    theme.cardColor = cardColor;
    theme.dialogBackgroundColor = cardColor;
    theme.fontFamily = roboto;
    theme.displayLarge = {roboto, 700, 28, false, fontColor.value_or(fallbackFontColor)};
    theme.titleLarge = {roboto, 500, 20, true, fontColor};
    theme.bodyMedium = {roboto, 400, 14, false, fontColor};
    return theme;
}

} // namespace qv
