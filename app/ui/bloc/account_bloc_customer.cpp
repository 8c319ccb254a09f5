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
    co_await updateRegions();
    if (!self)
        co_return;
    const QMap<QString, RegionEntry> table = regions;
    const CustomerSettings found = co_await findCustomerSettings(regionCodes, table);
    if (!self || found.unanswered)
        co_return;
    if (found.settings) {
        co_await applyCustomerSettings(*found.settings, found.region, table);
    } else if (CustomerParams::scope) {
        // The customer's branding is gone from every region: back to the app's own look.
        co_await CustomerParams::setTheme(std::nullopt);
        appNotifier().invert();
    }
}

// One region's customer settings for this device (and the customer's scope, when given); none
// when the region did not answer.
QCoro::Task<std::optional<Json>> AccountBloc::askCustomerSettings(RegionEntry region,
                                                                  std::optional<QString> scope) {
    QPointer<AccountBloc> self(this);
    const std::optional<QString> deviceId = co_await storage.read(storage_key::deviceId(region.tag));
    if (!self)
        co_return std::nullopt;
    co_return co_await remoteDataSource.getCustomerSettings(deviceId, scope, region.url);
}

// The customer's own region first; when that has no branding for the scope, the first region in
// order that has some for this device.
QCoro::Task<AccountBloc::CustomerSettings>
AccountBloc::findCustomerSettings(QStringList codes, QMap<QString, RegionEntry> table) {
    QPointer<AccountBloc> self(this);
    CustomerSettings found;
    if (const std::optional<QString> scope = CustomerParams::scope) {
        const QString regionId = CustomerParams::regionId.value_or(QString());
        if (!table.contains(regionId))
            throw Error("customer region " + regionId.toStdString() + " does not exist");
        const RegionEntry region = table.value(regionId);
        if (region.num > 0) {
            found.region = regionId;
            found.settings = co_await askCustomerSettings(region, scope);
            if (!self || !found.settings) {
                found.unanswered = true;
                co_return found;
            }
            if (hasCustomization(found.settings))
                co_return found;
            found.settings.reset();
        }
    }
    for (const QString &code : codes) {
        const RegionEntry region = table.value(code);
        if (region.num <= 0)
            break;
        found.region = code;
        std::optional<Json> settings = co_await askCustomerSettings(region, std::nullopt);
        if (!self)
            co_return found;
        if (hasCustomization(settings)) {
            found.settings = std::move(settings);
            break;
        }
    }
    co_return found;
}

// Takes settings newer than the stored ones (or of another customer or region), with their logo
// when they name one.
QCoro::Task<void> AccountBloc::applyCustomerSettings(Json settings, QString region,
                                                     QMap<QString, RegionEntry> table) {
    const Json &customization = *uncGet(settings, "customization");
    const std::optional<QString> scopeId = memberText(settings, "scopeId");
    const std::optional<QString> timestamp = memberText(settings, "timestamp");
    if (!timestamp)
        throw TypeError("customer settings without timestamp");
    const QDateTime date = parseIsoDateTime(*timestamp);

    if (scopeId == CustomerParams::scope && region == CustomerParams::regionId) {
        if (!CustomerParams::date)
            throw Error("customer parameters without date");
        if (CustomerParams::date->toMSecsSinceEpoch() >= date.toMSecsSinceEpoch())
            co_return;
    }

    const std::optional<QString> logoName = memberText(customization, "logoName");
    if (logoName) {
        const QString url = table.value(region).logourl + QLatin1Char('/') + scopeId.value_or(QString());
        std::optional<QByteArray> logo = co_await remoteDataSource.getLogo(url);
        // Without its logo the set is not taken (the next refresh tries again), and the logo
        // shown stays the one saved with the current parameters.
        if (!logo)
            co_return;
        // Nothing may wait between taking the logo and handing the set to setTheme: an
        // overlapping refresh would otherwise store its logo with these parameters.
        CustomerParams::logo = std::move(logo);
    }

    std::optional<Json> colors;
    if (const Json *colorTheme = uncGet(customization, "colorTheme"); colorTheme && !colorTheme->is_null())
        colors = *colorTheme;
    co_await CustomerParams::setTheme(scopeId, colors, date, logoName, region);
    appNotifier().invert();
}

} // namespace qv
