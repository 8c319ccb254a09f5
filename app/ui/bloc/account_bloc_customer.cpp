#include "ui/bloc/account_bloc.h"

#include "app_notifier.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/errors.h"

#include <QPointer>

namespace qv {

namespace {

// Settings worth applying: an answer that carries a customer's branding.
bool hasCustomization(const std::optional<Json> &settings) {
    if (!settings || !settings->is_object())
        return false;
    const Json *customization = uncGet(*settings, "customization");
    return customization && !customization->is_null();
}

std::optional<QString> memberText(const Json &object, std::string_view name) {
    return optionalJsonText(uncGet(object, name), name);
}

} // namespace

QCoro::Task<void> AccountBloc::updateCustomersSettings() {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    co_await updateRegions();
    if (!self)
        co_return;
    const QStringList codes = regionCodes;
    const QMap<QString, RegionEntry> table = regions;

    std::optional<Json> settings;
    QString candidate = QStringLiteral("ru");
    if (const std::optional<QString> scope = CustomerParams::scope) {
        const QString regionId = CustomerParams::regionId.value_or(QString());
        if (!table.contains(regionId))
            throw Error("customer region " + regionId.toStdString() + " does not exist");
        const RegionEntry region = table.value(regionId);
        if (region.num > 0) {
            candidate = regionId;
            const std::optional<QString> deviceId = co_await store.read(storage_key::deviceId(region.tag));
            if (!self)
                co_return;
            settings = co_await remoteDataSource.getCustomerSettings(deviceId, scope, region.url);
            if (!self || !settings)
                co_return;
            if (!hasCustomization(settings))
                settings.reset();
        }
    }

    if (!settings) {
        for (const QString &code : codes) {
            const RegionEntry region = table.value(code);
            if (region.num <= 0)
                break;
            candidate = code;
            const std::optional<QString> deviceId = co_await store.read(storage_key::deviceId(region.tag));
            if (!self)
                co_return;
            std::optional<Json> found =
                co_await remoteDataSource.getCustomerSettings(deviceId, std::nullopt, region.url);
            if (!self)
                co_return;
            if (hasCustomization(found)) {
                settings = std::move(found);
                break;
            }
        }
    }

    if (!settings) {
        if (!CustomerParams::scope)
            co_return;
        co_await CustomerParams::setTheme(std::nullopt);
        appNotifier().invert();
        co_return;
    }

    const Json &customization = *uncGet(*settings, "customization");
    const std::optional<QString> scopeId = memberText(*settings, "scopeId");
    const std::optional<QString> timestamp = memberText(*settings, "timestamp");
    if (!timestamp)
        throw TypeError("customer settings without timestamp");
    const QDateTime date = parseIsoDateTime(*timestamp);

    if (scopeId == CustomerParams::scope && candidate == CustomerParams::regionId) {
        if (!CustomerParams::date)
            throw Error("customer parameters without date");
        if (CustomerParams::date->toMSecsSinceEpoch() >= date.toMSecsSinceEpoch())
            co_return;
    }

    const std::optional<QString> logoName = memberText(customization, "logoName");
    if (logoName) {
        const QString url = table.value(candidate).logourl + QLatin1Char('/') + scopeId.value_or(QString());
        std::optional<QByteArray> logo = co_await remoteDataSource.getLogo(url);
        // Nothing may wait between taking the logo and handing the set to setTheme: an
        // overlapping refresh would otherwise store its logo with these parameters.
        CustomerParams::logo = std::move(logo);
        if (!CustomerParams::logo)
            co_return;
    }

    std::optional<Json> colors;
    if (const Json *colorTheme = uncGet(customization, "colorTheme"); colorTheme && !colorTheme->is_null())
        colors = *colorTheme;
    co_await CustomerParams::setTheme(scopeId, colors, date, logoName, candidate);
    appNotifier().invert();
}

} // namespace qv
