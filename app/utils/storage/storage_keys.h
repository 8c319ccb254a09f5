#pragma once

#include <QLatin1String>
#include <QString>

#include <cstddef>

// The names of the entries of the secure key-value store. Everything that reads or writes the
// store names its keys from here, so that the list of keys an account id must never take
// (reservedKeys, reservedFamilies) cannot fall behind the keys actually in use.
namespace qv::storage_key {

// Sized from the literal: QLatin1String's own constructor counts with strlen, which clang does
// not take as a constant expression.
template <std::size_t N> constexpr QLatin1String key(const char (&text)[N]) {
    return QLatin1String(text, int(N - 1));
}

// The version of the app that last opened the store.
inline constexpr QLatin1String appVersion = key("ver");
// The layout of the store's entries (their names and the form of their values), a decimal
// number; absent in stores of builds before it was kept, which have layout 1.
inline constexpr QLatin1String storeLayout = key("storeLayout");
// The chosen language, sent with every signed call.
inline constexpr QLatin1String language = key("lang");
inline constexpr QLatin1String customerParams = key("customerparams");
// SHA-256 (hex) of the logo file that goes with "customerparams", saved in the same save: a logo
// file that does not match it belongs to another save and is not shown.
inline constexpr QLatin1String customerLogoDigest = key("customerlogo");
inline constexpr QLatin1String userPassword = key("userPassword");
inline constexpr QLatin1String biometricsPermission = key("biometricsPermission");
inline constexpr QLatin1String pushClientToken = key("androidPushClientToken");
inline constexpr QLatin1String pushService = key("androidPushService");
// "true" while the regions have not yet learned the current push token.
inline constexpr QLatin1String clientTokenUpdated = key("ClientTokenUpdated");
inline constexpr QLatin1String deadAccounts = key("deadAccounts");
// A request handed over for the next request cycle, and the id of the last one taken from there.
inline constexpr QLatin1String activeRequest = key("activereq");
inline constexpr QLatin1String lastActiveRequest = key("lastactivereq");
inline constexpr QLatin1String registrationId = key("regId");
inline constexpr QLatin1String lastProcessedRequest = key("lastProcReq");
// Requests decided beforehand by a scanned link.
inline constexpr QLatin1String approvedRequest = key("approvedId");
inline constexpr QLatin1String declinedRequest = key("declinedId");
// The note an unfinished save of accounts with their secrets leaves behind (external imports and
// enrollments; the name is older than the enrollments' use of it and stays for stored notes).
inline constexpr QLatin1String pendingAccountSave = key("pendingExternalSave");
// Seconds away or idle after which the PIN is asked for again ("-1": never).
inline constexpr QLatin1String autoLockTimeout = key("autoLockTimeout");
// The desktop window's last size and position, "x,y,width,height".
inline constexpr QLatin1String windowGeometry = key("windowGeometry");
// Wrong PINs in a row and the keypad's lock: "count:lock end (ms since 1970):lock length (ms)".
inline constexpr QLatin1String pinFailures = key("pinFailures");
// "true": every sign-in approval asks for the PIN (while one is set). Absent: off.
inline constexpr QLatin1String pinToApprove = key("pinToApprove");
// How the external accounts are listed: "added" (the user's own order), "issuer" or "name".
inline constexpr QLatin1String accountSort = key("accountSort");
// "true": the list shows each external account's current code in its row.
inline constexpr QLatin1String codesInList = key("codesInList");
// The folder the scan screen's picture chooser last showed, to open there next time.
inline constexpr QLatin1String pictureFolder = key("pictureFolder");

inline constexpr QLatin1String reservedKeys[] = {
    storeLayout,     appVersion,           language,           customerParams,  customerLogoDigest,
    userPassword,    biometricsPermission, pushClientToken,    pushService,     clientTokenUpdated,
    deadAccounts,    lastActiveRequest,    activeRequest,      registrationId,  lastProcessedRequest,
    approvedRequest, declinedRequest,      pendingAccountSave, autoLockTimeout, windowGeometry,
    pinFailures,     pictureFolder,        pinToApprove,       accountSort,     codesInList};

// The store layout this build reads and writes. Bump it with every change of the layout that an
// older build would misread (a key renamed, a value in another form), never for a new release
// alone: a build refuses a store of a higher layout, and a newer build that keeps the layout
// still shares the store with this one.
inline constexpr int storeLayoutVersion = 1;

// Families of keys, one per account or region.
inline constexpr QLatin1String otpKeyFamily = key("otpKey");
inline constexpr QLatin1String lastRefreshFamily = key("lastRefresh");
inline constexpr QLatin1String deviceIdFamily = key("deviceId");
inline constexpr QLatin1String reservedFamilies[] = {otpKeyFamily, lastRefreshFamily, deviceIdFamily};

// The OTP secret of a service account.
inline QString otpKey(const QString &accountId) {
    return otpKeyFamily + accountId;
}
// When the account's keys were last renewed (milliseconds since the epoch).
inline QString lastRefresh(const QString &accountId) {
    return lastRefreshFamily + accountId;
}
// This device's identifier in a region, by the region's tag.
inline QString deviceId(const QString &regionTag) {
    return deviceIdFamily + regionTag;
}
// The signing key of a service account, and the secret of an external one, live under the
// account id itself; that is why an account id may take none of the names above.
inline QString accountKey(const QString &accountId) {
    return accountId;
}

} // namespace qv::storage_key
