/*
 * Converts an account between the struct, the database row and the JSON object, and decides which
 * ids may serve as storage keys. Rows pass through toMap and fromDB, JSON through toJson and
 * fromJson, and both routes share formatIsoDateTime and parseIsoDateTime for the date. The writers
 * turn an absent field into an invalid QVariant or a JSON null, which keeps it distinct from the
 * empty text. The readers differ in strictness: fromDB logs a malformed date and goes on, while
 * fromJson throws on it and also refuses an unusable id. Equality and hash cover the same six
 * fields and have to change together.
 */
#include "data/models/account.h"

#include "utils/storage/storage_keys.h"
#include "utils/support/errors.h"
#include "utils/support/otp_generator.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace qv {

namespace {

// Shared by toMap and fromDB so that both sides of a row agree; the JSON functions spell the same
// names out themselves.
const QString kAccountId = QStringLiteral("accountId");
const QString kIdentity = QStringLiteral("identity");
const QString kScope = QStringLiteral("scope");
const QString kKey = QStringLiteral("key");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kCreationDate = QStringLiteral("creationDate");

QString padded(qint64 value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QVariant textValue(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant();
}

// A missing column and an SQL NULL both come out of value() as an invalid QVariant, so both read
// as absent.
std::optional<QString> rowText(const QVariantMap &row, const QString &name) {
    const QVariant value = row.value(name);
    if (!value.isValid()) // a null QString inside is still the empty text
        return std::nullopt;
    return value.toString();
}

std::optional<QString> memberText(const Json &json, const char *name) {
    return optionalJsonText(uncGet(json, name), std::string("account member ") + name);
}

// Tests the time spec, not the offset: a local time in a zone that happens to be at zero offset is
// not UTC here.
bool isUtc(const QDateTime &dateTime) {
    return dateTime.timeSpec() == Qt::UTC;
}

} // namespace

QString formatIsoDateTime(const QDateTime &dateTime) {
    // A time with some other offset or zone is first moved to local time, because the text carries
    // no offset to tell it by.
    const QDateTime shown = isUtc(dateTime) ? dateTime : dateTime.toLocalTime();
    const QDate date = shown.date();
    const QTime time = shown.time();
    const int year = date.year();
    // Four digits for the years 0 to 9999, otherwise a sign and six digits: 2024 gives "2024",
    // 12345 gives "+012345". The pattern of parseIsoDateTime accepts both.
    QString text = year >= 0 && year <= 9999
                       ? padded(year, 4)
                       : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(qAbs(year), 6);
    text += QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') + padded(date.day(), 2) +
            QLatin1Char('T') + padded(time.hour(), 2) + QLatin1Char(':') + padded(time.minute(), 2) +
            QLatin1Char(':') + padded(time.second(), 2) + QLatin1Char('.') + padded(time.msec(), 3);
    // QDateTime keeps milliseconds only, so there are never microseconds to add.
    if (isUtc(dateTime))
        text += QLatin1Char('Z');
    return text;
}

// The pattern only checks the shape, and the year group gives digits back until the rest fits:
// "20240305" splits into 2024, 03 and 05. A zone is accepted only after a time.
QDateTime parseIsoDateTime(const QString &text) {
    // Date, optional time (extended or basic form) with a fraction, optional zone.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        throw FormatException("invalid date " + text.toStdString());
    // Groups that took no part in the match count as 0, so a date alone means midnight.
    const auto number = [&m](int group) {
        return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt();
    };
    const QString fraction = m.captured(7);
    // The fraction is cut or filled up to three digits, never rounded: "5" gives 500 ms, "123456"
    // gives 123 ms.
    const int msec = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), msec);
    // Catches what has the right shape but does not exist, such as month 13 or hour 24.
    if (!date.isValid() || !time.isValid())
        throw FormatException("invalid date " + text.toStdString());
    // No zone means local time, the counterpart of what formatIsoDateTime writes for times that
    // are not UTC.
    if (m.captured(8).isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        // The clock time was taken as UTC above, so the offset is removed with the opposite sign:
        // 12:00+02:00 has an offset of 7200 s and becomes 10:00 UTC. For "Z" group 9 is empty and
        // nothing is shifted.
        const int offset = (number(10) * 60 + number(11)) * 60;
        utc = utc.addSecs(m.captured(9) == QLatin1String("-") ? offset : -offset);
    }
    return utc;
}

QVariantMap Account::toMap() const {
    return {{kAccountId, textValue(accountId)},
            {kIdentity, textValue(identity)},
            {kScope, textValue(scope)},
            {kKey, textValue(key)},
            {kDeviceId, textValue(deviceId)},
            {kCreationDate, creationDate ? QVariant(formatIsoDateTime(*creationDate)) : QVariant()}};
}

Account Account::fromDB(const QVariantMap &row) {
    Account account;
    account.accountId = rowText(row, kAccountId);
    account.identity = rowText(row, kIdentity);
    account.scope = rowText(row, kScope);
    account.key = rowText(row, kKey);
    account.deviceId = rowText(row, kDeviceId);
    if (const auto date = rowText(row, kCreationDate)) {
        try {
            account.creationDate = parseIsoDateTime(*date);
        } catch (const FormatException &e) {
            qWarning() << "account row with an unreadable creationDate:" << e.what();
        }
    }
    return account;
}

Json Account::toJson() const {
    Json json = Json::object();
    const auto put = [&json](const char *name, const std::optional<QString> &text) {
        json[name] = text ? Json(toStd(*text)) : Json(nullptr);
    };
    put("accountId", accountId);
    put("identity", identity);
    put("scope", scope);
    put("key", key);
    put("deviceId", deviceId);
    put("creationDate",
        creationDate ? std::optional<QString>(formatIsoDateTime(*creationDate)) : std::nullopt);
    return json;
}

namespace {

// Reserved keys must match as a whole, families by their beginning alone, so a longer id that
// starts like a family is refused too.
bool isStoreOwnKey(const QString &id) {
    // Letter case is ignored, although the store's keys are exact: an id one letter away from a
    // stored key has no business being an account's either.
    for (const QLatin1String key : storage_key::reservedKeys)
        if (id.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    for (const QLatin1String prefix : storage_key::reservedFamilies)
        if (id.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

bool isUsableAccountId(const QString &id) {
    // The length counts UTF-16 units: 256 pass, 257 do not.
    return !id.isEmpty() && id.size() <= maxAccountIdLength && !isStoreOwnKey(id);
}

bool isUsableStoredAccountId(const Account &account) {
    if (!account.accountId)
        return false;
    const QString &id = *account.accountId;
    // The id is derived again from the row's own scope and identity, absent ones as empty text.
    // Only an exact match lifts the length cap; if either field changes without the id, the row
    // falls back to the ordinary check.
    if (isExternalAccount(account.key) &&
        id == externalAccountId(account.scope.value_or(QString()), account.identity.value_or(QString())))
        return !isStoreOwnKey(id);
    return isUsableAccountId(id);
}

Account Account::fromJson(const Json &json) {
    if (!json.is_object())
        throw TypeError("account is not an object");
    Account account;
    account.accountId = memberText(json, "accountId");
    // An absent id is accepted, an empty one is not. The message quotes at most 40 characters, as
    // the id may be very long.
    if (account.accountId && !isUsableAccountId(*account.accountId))
        throw TypeError("account id refused: " + account.accountId->left(40).toStdString());
    account.identity = memberText(json, "identity");
    account.scope = memberText(json, "scope");
    account.key = memberText(json, "key");
    account.deviceId = memberText(json, "deviceId");
    if (const auto date = memberText(json, "creationDate"))
        account.creationDate = parseIsoDateTime(*date);
    return account;
}

QString Account::toString() const {
    return QStringLiteral("Account <%1>").arg(identity.value_or(QString()));
}

bool Account::operator==(const Account &other) const {
    const auto sameDate = [](const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
        // Two absent dates are equal; an absent and a present one are not.
        if (!a || !b)
            return !a && !b;
        return a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch() && isUtc(*a) == isUtc(*b);
    };
    return accountId == other.accountId && identity == other.identity && scope == other.scope &&
           key == other.key && deviceId == other.deviceId && sameDate(creationDate, other.creationDate);
}

// Must not depend on anything operator== ignores, or equal accounts would get different hashes.
// The date therefore enters by its instant and UTC flag, the two things sameDate compares.
std::size_t Account::hash() const {
    const auto text = [](const std::optional<QString> &value) -> std::size_t {
        // A fixed value for absent texts, so that they need not hash like the empty text, which
        // operator== also tells apart.
        return value ? ::qHash(*value) : 0x9e3779b9u;
    };
    std::size_t dateHash = 0x7f4a7c15u;
    if (creationDate)
        dateHash = std::hash<qint64>()(creationDate->toMSecsSinceEpoch()) ^ (isUtc(*creationDate) ? 1u : 0u);
    return text(accountId) ^ text(identity) ^ text(scope) ^ text(key) ^ text(deviceId) ^ dateHash;
}

} // namespace qv
