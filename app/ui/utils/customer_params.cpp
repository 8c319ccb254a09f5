#include "ui/utils/customer_params.h"

#include "assets/assets.h"
#include "ui/utils/customer_logo.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/errors.h"
#include "utils/support/tr.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <cstdio>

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

// One customer's whole look and identity, as it is saved and then applied.
struct Look {
    std::optional<QString> regionId;
    std::optional<QString> scope;
    std::optional<QDateTime> date;
    std::optional<QRgb> backgroundColor = CustomerParams::defaultBackgroundColor;
    std::optional<QRgb> fontColor;
    std::optional<QRgb> cardColor;
    std::optional<QRgb> iconColor = CustomerParams::defaultIconColor;
    std::optional<QByteArray> logo;
    std::optional<QString> icon;
};

Look currentLook() {
    return Look{CustomerParams::regionId,        CustomerParams::scope,     CustomerParams::date,
                CustomerParams::backgroundColor, CustomerParams::fontColor, CustomerParams::cardColor,
                CustomerParams::iconColor,       CustomerParams::logo,      CustomerParams::icon};
}

// The logo that was last applied: what `logo` goes back to when a new set cannot be saved.
std::optional<QByteArray> &appliedLogo() {
    static std::optional<QByteArray> bytes;
    return bytes;
}

void applyLook(Look look, const QImage &image) {
    CustomerParams::regionId = std::move(look.regionId);
    CustomerParams::scope = std::move(look.scope);
    CustomerParams::date = std::move(look.date);
    CustomerParams::backgroundColor = look.backgroundColor;
    CustomerParams::fontColor = look.fontColor;
    CustomerParams::cardColor = look.cardColor;
    CustomerParams::iconColor = look.iconColor;
    CustomerParams::icon = std::move(look.icon);
    appliedLogo() = look.logo;
    setDecodedLogo(look.logo.value_or(QByteArray()), image);
    CustomerParams::logo = std::move(look.logo);
}

void colorsFrom(const Json &map, Look &look) {
    look.backgroundColor = colorFrom(map, "backgroundColor");
    look.fontColor = colorFrom(map, "fontColor");
    look.cardColor = colorFrom(map, "cardColor");
    look.iconColor = colorFrom(map, "iconColor");
}

QString lookJson(const Look &look) {
    if (!look.scope)
        return QString();
    Json stored = Json::object();
    stored["backgroundColor"] = colorJson(look.backgroundColor);
    stored["fontColor"] = colorJson(look.fontColor);
    stored["cardColor"] = colorJson(look.cardColor);
    stored["iconColor"] = colorJson(look.iconColor);
    stored["icon"] = textJson(look.icon);
    stored["scope"] = textJson(look.scope);
    stored["regionId"] = textJson(look.regionId);
    stored["date"] = look.date && look.date->isValid() ? Json(look.date->toMSecsSinceEpoch()) : Json(nullptr);
    return jsonCompact(stored);
}

QString digestOf(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A new logo is first written under a name of its own, then the parameters are saved with its
// digest, and only then does it take the place of "icon.bin": a crash at any point leaves the
// parameters with the logo they were saved with.
QString stagedLogoPath(const QString &digest) {
    return CustomerParams::logoFilePath().chopped(int(qstrlen(".bin"))) + QLatin1Char('-') + digest +
           QStringLiteral(".bin");
}

// Staged logos no saved parameters refer to (a crash between writing one and saving them).
void removeStagedLogos(const QString &keep = {}) {
    const QFileInfo logo(CustomerParams::logoFilePath());
    const QDir dir = logo.absoluteDir();
    const QStringList staged = dir.entryList({logo.completeBaseName() + QStringLiteral("-*.bin")},
                                             QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : staged) {
        if (dir.filePath(name) != keep)
            QFile::remove(dir.filePath(name));
    }
}

void writeOwnerOnly(const QString &path, const QByteArray &bytes) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir))
            throw StorageException("cannot create " + toStd(dir));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Replaced whole, so a failed save leaves the previous file readable.
    QSaveFile file(path);
    // Owner-only like the storage file beside it: the logo tells which organisation the user
    // works for. Set on the new file before it takes the old one's place.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw StorageException("cannot write " + toStd(path) + ": " + toStd(file.errorString()));
}

// Saves a look: the logo staged first, then the parameters and the logo's digest in one save of
// the store, then the logo swapped in. Throws StorageException when the look cannot be saved;
// the saved look is then the one before.
QCoro::Task<void> saveLook(Look look) {
    SecureKeyValueStorage &store = CustomerParams::securityStorage();
    std::optional<QString> digest;
    QString staged;
    if (look.logo) {
        digest = digestOf(*look.logo);
        // The same bytes are not written (and waited for) again.
        if (readLogoFile(CustomerParams::logoFilePath()) != look.logo) {
            staged = stagedLogoPath(*digest);
            if (readLogoFile(staged) != look.logo)
                writeOwnerOnly(staged, *look.logo);
        }
    }
    SecureKeyValueStorage::Changes changes{{storage_key::customerParams, lookJson(look)},
                                           {storage_key::customerLogoDigest, digest}};
    try {
        co_await store.writeAll(std::move(changes));
    } catch (...) {
        if (!staged.isEmpty())
            QFile::remove(staged);
        throw;
    }
    if (!staged.isEmpty()) {
        // On failure the staged file stays, named by the saved digest: the next start swaps it in.
        if (::rename(QFile::encodeName(staged).constData(),
                     QFile::encodeName(CustomerParams::logoFilePath()).constData()) != 0)
            qWarning("The new customer logo could not take the old one's place yet");
    } else if (!look.logo) {
        QFile::remove(CustomerParams::logoFilePath());
    }
    removeStagedLogos(staged);
}

// The logo the saved parameters were saved with: "icon.bin" when its digest is the saved one, a
// staged file of that digest that a crash kept from being swapped in (swapped now), or none.
// Parameters saved before digests were kept take "icon.bin" as it is.
std::optional<QByteArray> restoreLogo(const std::optional<QString> &digest) {
    const QString path = CustomerParams::logoFilePath();
    std::optional<QByteArray> bytes = readLogoFile(path);
    if (digest && (!bytes || digestOf(*bytes) != *digest)) {
        const QString staged = stagedLogoPath(*digest);
        bytes = readLogoFile(staged);
        if (bytes && digestOf(*bytes) == *digest)
            ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData());
        else
            bytes.reset();
    }
    removeStagedLogos();
    return bytes;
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
        logo = restoreLogo(co_await securityStorage().read(storage_key::customerLogoDigest));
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
    // Built whole, with no wait inside it once the logo is decoded, so that an overlapping call
    // cannot mix its logo into this one's parameters.
    std::optional<QByteArray> newLogo = newScope && newIcon ? logo : std::nullopt;
    QImage newImage;
    if (newLogo) {
        newImage = co_await decodedFor(*newLogo);
        if (newImage.isNull()) {
            qWarning("The customer logo is no picture this app shows; it is dropped");
            newLogo.reset();
            newIcon.reset();
        }
    }
    Look next;
    if (newScope) {
        next.scope = std::move(newScope);
        next.regionId = region.value_or(QStringLiteral("ru"));
        next.date = std::move(newDate);
        next.icon = std::move(newIcon);
        next.logo = std::move(newLogo);
        // A colour map that is not an object is as good as none: the built-in colours apply.
        if (colors && colors->is_object())
            colorsFrom(*colors, next);
    }
    // Applied only once saved: a look that did not reach the disk would be lost at the next start
    // while the refresh, seeing it applied, would not try it again.
    try {
        co_await saveLook(next);
    } catch (...) {
        logo = appliedLogo();
        throw;
    }
    applyLook(std::move(next), newImage);
}

void CustomerParams::setColors(const Json &map) {
    Look look = currentLook();
    colorsFrom(map, look);
    backgroundColor = look.backgroundColor;
    fontColor = look.fontColor;
    cardColor = look.cardColor;
    iconColor = look.iconColor;
}

QCoro::Task<void> CustomerParams::saveTheme() {
    co_await saveLook(currentLook());
}

QString CustomerParams::getJson() {
    return lookJson(currentLook());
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
