#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// HOTP (RFC 4226) over the given counter. The secret is standard Base64 text (service accounts)
// or Base32 text (external accounts). Returns "" when the algorithm, upper-cased, is not SHA1,
// SHA256 or SHA512; throws FormatException when the secret does not decode or when digits is
// outside 1..18 (no 64-bit power of ten beyond that).
QString getOtp(const QString &secret, qint64 counter, const QString &algorithm, bool secretIsBase64,
               qint64 digits);

// The 8-byte big-endian form of the value.
QByteArray intToBytelist(qint64 value);

// The RFC 6238 time step: whole seconds since the epoch divided by the period. Throws
// FormatException for a period that is not positive.
qint64 timeFormat(const QDateTime &moment, qint64 period);

// The number in a digits or period part of a parameter text: decimal digits with an optional
// sign, nothing else (no blanks, no hexadecimal). nullopt otherwise or on overflow.
std::optional<qint64> parseDecimalInteger(const QString &text);

// The codes an account may have, applied wherever digits and period enter (links, migration
// payloads, stored parameter texts read back). The truncated HOTP value has 31 bits, so more than
// ten digits only add leading zeros; a period beyond a day is no time-based code, and periods in
// milliseconds must stay far from overflow.
inline constexpr qint64 minOtpDigits = 1;
inline constexpr qint64 maxOtpDigits = 10;
inline constexpr qint64 minOtpPeriod = 1;
inline constexpr qint64 maxOtpPeriod = 24 * 60 * 60;
bool isOtpDigitsInRange(qint64 digits);
bool isOtpPeriodInRange(qint64 period);

// The marker in `key` that tells an external account from one of the service's.
inline constexpr char16_t kExternalAccountKey[] = u"otpauth";
bool isExternalAccount(const std::optional<QString> &key);

// The id the app gives an external account itself: Base64 of the UTF-8 of issuer ":" name.
QString externalAccountId(const QString &issuer, const QString &name);

// What a code of one account is computed with.
struct OtpInputs {
    QString algorithm;
    qint64 digits = 6;
    qint64 period = 30;
    bool secretIsBase64 = true;
};

// Service accounts: sha1, 6 digits, 30 s, Base64 secret. External accounts: algorithm, digits and
// period from the parameter text in `deviceId` ("sha1:6:30" when absent), Base32 secret.
// nullopt when the parameter text cannot give a code: fewer than three parts, digits or period
// not decimal or outside the ranges above. The algorithm is not checked here;
// getOtp answers "" for an unsupported one.
std::optional<OtpInputs> otpInputs(const std::optional<QString> &key, const std::optional<QString> &deviceId);

// The code at the given moment, or nullopt when there is none to show (unsupported algorithm,
// secret that does not decode).
std::optional<QString> otpCodeAt(const OtpInputs &inputs, const QString &secret, const QDateTime &moment);

} // namespace qv
