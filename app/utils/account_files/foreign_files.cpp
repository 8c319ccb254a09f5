#include "utils/account_files/foreign_files.h"

#include "late/codecs.h"
#include "platform/support/errors.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/support/base32.h"
#include "utils/support/json_functions.h"
#include "utils/support/otp_generator.h"

#include <QDebug>
#include <QStringList>
#include <QTextCodec>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace qv {

namespace {

using Problem = AccountsFileProblem;

// --- Entries -----------------------------------------------------------------------------------

enum class OtpKind { Totp, Hotp, Steam, Other };

OtpKind otpKind(const QString &type) {
    const QString t = type.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("totp"))
        return OtpKind::Totp;
    if (t == QLatin1String("hotp"))
        return OtpKind::Hotp;
    if (t == QLatin1String("steam"))
        return OtpKind::Steam;
    return OtpKind::Other;
}

// One entry as a file describes it, before the app's own check.
struct Candidate {
    QString issuer;
    QString name;
    std::optional<QString> secret; // Base32; nullopt when the entry has none
    QString algorithm;             // "" for the default (SHA1)
    std::optional<qint64> digits = 6;
    std::optional<qint64> period = 30;
    OtpKind kind = OtpKind::Totp;
    bool readable = true; // false for an entry that is not even an object
};

// The label of a link that was refused, read loosely from its path (issuer ":" name): the link
// could not be read properly, and the user still wants to know which one it was.
QString linkLabel(const QString &link, int position) {
    const int scheme = link.indexOf(QLatin1String("://"));
    const int slash = scheme < 0 ? -1 : link.indexOf(QLatin1Char('/'), scheme + 3);
    if (slash < 0)
        return fileEntryLabel(QString(), QString(), position);
    const int query = link.indexOf(QLatin1Char('?'), slash);
    const QString label =
        QUrl::fromPercentEncoding(link.mid(slash + 1, query < 0 ? -1 : query - slash - 1).toUtf8()).left(200);
    const int colon = label.indexOf(QLatin1Char(':'));
    return colon < 0 ? fileEntryLabel(QString(), label, position)
                     : fileEntryLabel(label.left(colon), label.mid(colon + 1), position);
}

// The accounts and the refused entries of one file, counted against the bound.
class EntryList {
public:
    explicit EntryList(const QString &format) { m_file.format = format; }

    bool full() const { return m_count > maxAccountsFileEntries; }

    void add(const Candidate &entry) {
        const int position = ++m_count;
        const auto refuse = [&](ExternalRefusal why) {
            // Named as the account would have been: without the issuer's prefix on the name.
            QString name = entry.name;
            if (!entry.issuer.isEmpty() && name.size() > entry.issuer.size() &&
                name.startsWith(entry.issuer + QLatin1Char(':')))
                name = name.mid(entry.issuer.size() + 1);
            m_file.skipped.append({fileEntryLabel(entry.issuer, name, position), why});
        };
        if (!entry.readable)
            return refuse(ExternalRefusal::Unreadable);
        if (entry.kind == OtpKind::Hotp)
            return refuse(ExternalRefusal::Hotp);
        if (entry.kind == OtpKind::Steam)
            return refuse(ExternalRefusal::Steam);
        if (entry.kind == OtpKind::Other)
            return refuse(ExternalRefusal::Unsupported);
        if (!entry.secret)
            return refuse(ExternalRefusal::NoSecret);
        if (!entry.digits || !entry.period)
            return refuse(ExternalRefusal::OutOfRange);
        MigrationEntry migration;
        migration.secret = *entry.secret;
        migration.name = entry.name;
        migration.issuer = entry.issuer;
        migration.algorithm = entry.algorithm;
        migration.digits = *entry.digits;
        migration.period = *entry.period;
        ExternalRefusal why = ExternalRefusal::Unreadable;
        if (const auto account = readMigrationEntry(migration, &why))
            m_file.accounts.append(*account);
        else
            refuse(why);
    }

    // A one-time-code field of a password manager or a line of a list: an otpauth:// link, a
    // migration link, a steam:// secret, or (where `bareSecret` allows) a Base32 secret alone,
    // which then belongs to the named item.
    void addCode(const QString &text, const QString &issuer, const QString &name, bool bareSecret) {
        const QString code = text.trimmed();
        const QString lower = code.left(24).toLower();
        if (lower.startsWith(QLatin1String("otpauth-migration:")))
            return addMigrationLink(code, issuer, name);
        if (lower.startsWith(QLatin1String("otpauth:"))) {
            const int position = ++m_count;
            ExternalRefusal why = ExternalRefusal::Unreadable;
            if (const auto account = readOtpauthLink(code, &why)) {
                m_file.accounts.append(*account);
                return;
            }
            // A password manager's item is known by its own name; a line of a list by its link.
            const bool named = !issuer.trimmed().isEmpty() || !name.trimmed().isEmpty();
            m_file.skipped.append(
                {named ? fileEntryLabel(issuer, name, position) : linkLabel(code, position), why});
            return;
        }
        Candidate entry;
        entry.issuer = issuer;
        entry.name = name;
        if (lower.startsWith(QLatin1String("steam://"))) {
            entry.kind = OtpKind::Steam;
        } else if (!bareSecret) {
            ++m_count;
            m_file.skipped.append({fileEntryLabel(issuer, name, m_count), ExternalRefusal::Unreadable});
            return;
        }
        entry.secret = code;
        add(entry);
    }

    AccountsFileResult finish() {
        if (full())
            return Problem::TooLarge;
        return std::move(m_file);
    }

private:
    void addMigrationLink(const QString &link, const QString &issuer, const QString &name) {
        const int data = link.indexOf(QLatin1String("data="));
        QString payload = data < 0 ? QString() : link.mid(data + 5);
        const int end = payload.indexOf(QLatin1Char('&'));
        if (end >= 0)
            payload.truncate(end);
        // Through the codecs the app loads late: protobuf stays out of the app until an import.
        QList<MigrationEntry> entries;
        try {
            entries = codecs().decodeMigration(payload);
        } catch (const LoadFailure &e) {
            qWarning() << "Cannot read a migration link of a file:" << e.what();
        }
        if (entries.isEmpty()) {
            ++m_count;
            m_file.skipped.append({fileEntryLabel(issuer, name, m_count), ExternalRefusal::Unreadable});
            return;
        }
        for (const MigrationEntry &entry : entries) {
            if (full())
                return;
            const int position = ++m_count;
            ExternalRefusal why = ExternalRefusal::Unreadable;
            if (const auto account = readMigrationEntry(entry, &why))
                m_file.accounts.append(*account);
            else
                m_file.skipped.append({fileEntryLabel(entry.issuer, entry.name, position), why});
        }
    }

    AccountsFile m_file;
    int m_count = 0;
};

// --- JSON --------------------------------------------------------------------------------------

std::optional<Json> parseJson(const QByteArray &bytes) {
    try {
        return jsonDecodeBounded(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString textOf(const Json &object, std::string_view key) {
    return jsonText(jsonGet(object, key)).value_or(QString());
}

// A whole number as apps write them: a JSON integer, a float without fraction, or decimal text.
// `fallback` when the member is absent or null; nullopt for anything else.
std::optional<qint64> integerOf(const Json &object, std::string_view key, qint64 fallback) {
    const Json *value = jsonGet(object, key);
    if (!value || value->is_null())
        return fallback;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(n);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15)
            return std::nullopt;
        return qint64(d);
    }
    if (value->is_string())
        return parseDecimalInteger(toQString(value->get<std::string>()).trimmed());
    return std::nullopt;
}

const Json *arrayOf(const Json &object, std::string_view key) {
    const Json *value = jsonGet(object, key);
    return value && value->is_array() ? value : nullptr;
}

QByteArray passwordBytes(const QString &password) {
    return password.toUtf8();
}

// Strict hexadecimal (QByteArray::fromHex skips what it does not know).
std::optional<QByteArray> hexBytes(const QString &text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

std::optional<QByteArray> base64Bytes(const QString &text) {
    const auto result =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Every element of a JSON list as one entry; `fill` reads an element that is an object.
template <typename Fill> AccountsFileResult readEntries(const QString &format, const Json &items, Fill fill) {
    EntryList list(format);
    for (const Json &item : items) {
        if (list.full())
            break;
        Candidate entry;
        entry.readable = item.is_object();
        if (entry.readable)
            fill(item, entry);
        list.add(entry);
    }
    return list.finish();
}

// --- Aegis -------------------------------------------------------------------------------------

// The vault file and database versions this reader knows (Aegis writes 1 and 3).
constexpr qint64 kAegisFileVersion = 1;
constexpr qint64 kAegisDbVersion = 3;
// Password slots tried at most: each costs a key derivation, and Aegis writes one.
constexpr int kAegisMaxPasswordSlots = 4;

AccountsFileResult readAegisDb(const Json &db) {
    if (!db.is_object())
        return Problem::Damaged;
    const auto version = integerOf(db, "version", 1);
    if (!version)
        return Problem::Damaged;
    if (*version > kAegisDbVersion)
        return Problem::NewerVersion;
    const Json *entries = arrayOf(db, "entries");
    if (!entries)
        return Problem::Damaged;
    return readEntries(QStringLiteral("aegis"), *entries, [](const Json &item, Candidate &entry) {
        entry.kind = otpKind(textOf(item, "type"));
        entry.issuer = textOf(item, "issuer");
        entry.name = textOf(item, "name");
        const Json *info = jsonGet(item, "info");
        if (info && info->is_object()) {
            entry.secret = jsonText(jsonGet(*info, "secret"));
            entry.algorithm = textOf(*info, "algo");
            entry.digits = integerOf(*info, "digits", 6);
            entry.period = integerOf(*info, "period", 30);
        }
    });
}

// The master key from the first password slot the password opens. Damaged when a slot is
// malformed, TooLarge when every password slot asks for more than the bounds allow.
std::variant<QByteArray, Problem> aegisMasterKey(const Json &slots, const QByteArray &password,
                                                 const KdfBounds &bounds) {
    if (!slots.is_array())
        return Problem::Damaged;
    int tried = 0;
    int beyondBounds = 0;
    for (const Json &slot : slots) {
        if (!slot.is_object())
            return Problem::Damaged;
        // Type 1 is a password slot; raw (0) and biometric (2) slots need keys kept on a phone.
        if (integerOf(slot, "type", -1) != 1)
            continue;
        if (tried++ == kAegisMaxPasswordSlots)
            break;
        const auto n = integerOf(slot, "n", 0);
        const auto r = integerOf(slot, "r", 0);
        const auto p = integerOf(slot, "p", 0);
        const auto salt = hexBytes(textOf(slot, "salt"));
        const auto wrapped = hexBytes(textOf(slot, "key"));
        const Json *keyParams = jsonGet(slot, "key_params");
        if (!n || !r || !p || *n <= 0 || *r <= 0 || *p <= 0 || !salt || !wrapped || !keyParams ||
            !keyParams->is_object())
            return Problem::Damaged;
        const auto nonce = hexBytes(textOf(*keyParams, "nonce"));
        const auto tag = hexBytes(textOf(*keyParams, "tag"));
        if (!nonce || !tag)
            return Problem::Damaged;
        const auto key = scryptKey(password, *salt, quint64(*n), quint64(*r), quint64(*p), bounds);
        if (!key) {
            ++beyondBounds;
            continue;
        }
        if (const auto master = aesGcmOpen(*key, *nonce, *wrapped, *tag))
            return *master;
    }
    if (tried == 0)
        return Problem::Damaged;
    if (beyondBounds == std::min(tried, kAegisMaxPasswordSlots))
        return Problem::TooLarge;
    return Problem::WrongPassword;
}

AccountsFileResult readAegis(const Json &vault, const std::optional<QString> &password,
                             const KdfBounds &bounds) {
    const auto version = integerOf(vault, "version", 1);
    if (!version)
        return Problem::Damaged;
    if (*version > kAegisFileVersion)
        return Problem::NewerVersion;
    const Json *header = jsonGet(vault, "header");
    const Json *db = jsonGet(vault, "db");
    if (!header || !header->is_object() || !db)
        return Problem::Damaged;
    const Json *slots = jsonGet(*header, "slots");
    if (!slots || slots->is_null())
        return readAegisDb(*db);
    if (!db->is_string())
        return Problem::Damaged;
    if (!password)
        return Problem::NeedsPassword;
    const auto master = aegisMasterKey(*slots, passwordBytes(*password), bounds);
    if (const auto *problem = std::get_if<Problem>(&master))
        return *problem;
    const Json *params = jsonGet(*header, "params");
    if (!params || !params->is_object())
        return Problem::Damaged;
    const auto nonce = hexBytes(textOf(*params, "nonce"));
    const auto tag = hexBytes(textOf(*params, "tag"));
    const auto sealed = base64Bytes(toQString(db->get<std::string>()));
    if (!nonce || !tag || !sealed)
        return Problem::Damaged;
    const auto plain = aesGcmOpen(std::get<QByteArray>(master), *nonce, *sealed, *tag);
    if (!plain)
        return Problem::Damaged;
    const auto inner = parseJson(*plain);
    if (!inner)
        return Problem::Damaged;
    return readAegisDb(*inner);
}

// --- 2FAS --------------------------------------------------------------------------------------

constexpr qint64 kTwoFasSchemaVersion = 4;
// 2FAS derives its key with a fixed count; the file does not carry it.
constexpr quint64 kTwoFasIterations = 10000;
constexpr int kGcmTagSize = 16;

AccountsFileResult readTwoFasServices(const Json &services) {
    if (!services.is_array())
        return Problem::Damaged;
    return readEntries(QStringLiteral("2fas"), services, [](const Json &service, Candidate &entry) {
        entry.secret = jsonText(jsonGet(service, "secret"));
        entry.issuer = textOf(service, "name");
        const Json *otp = jsonGet(service, "otp");
        const Json info = otp && otp->is_object() ? *otp : Json::object();
        if (entry.issuer.isEmpty())
            entry.issuer = textOf(info, "issuer");
        entry.name = textOf(info, "account");
        entry.algorithm = textOf(info, "algorithm");
        entry.digits = integerOf(info, "digits", 6);
        entry.period = integerOf(info, "period", 30);
        entry.kind = otpKind(textOf(info, "tokenType"));
    });
}

AccountsFileResult readTwoFas(const Json &backup, const std::optional<QString> &password,
                              const KdfBounds &bounds) {
    const auto version = integerOf(backup, "schemaVersion", 0);
    if (!version)
        return Problem::Damaged;
    if (*version > kTwoFasSchemaVersion)
        return Problem::NewerVersion;
    const QString sealed = textOf(backup, "servicesEncrypted");
    if (sealed.isEmpty()) {
        const Json *services = jsonGet(backup, "services");
        return services ? readTwoFasServices(*services) : Problem::Damaged;
    }
    if (!password)
        return Problem::NeedsPassword;
    // Base64 of the ciphertext with its tag, of the salt and of the nonce, joined by ":".
    const QStringList parts = sealed.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return Problem::Damaged;
    const auto data = base64Bytes(parts.at(0));
    const auto salt = base64Bytes(parts.at(1));
    const auto nonce = base64Bytes(parts.at(2));
    if (!data || !salt || !nonce || data->size() < kGcmTagSize || nonce->isEmpty())
        return Problem::Damaged;
    const auto key =
        pbkdf2Key(passwordBytes(*password), *salt, kTwoFasIterations, Pbkdf2Hash::Sha256, bounds);
    if (!key)
        return Problem::TooLarge;
    const auto plain =
        aesGcmOpen(*key, *nonce, data->left(data->size() - kGcmTagSize), data->right(kGcmTagSize));
    if (!plain)
        return Problem::WrongPassword;
    const auto services = parseJson(*plain);
    if (!services)
        return Problem::Damaged;
    return readTwoFasServices(*services);
}

// --- andOTP ------------------------------------------------------------------------------------

bool looksLikeAndOtp(const Json &entries) {
    if (!entries.is_array())
        return false;
    for (const Json &entry : entries) {
        if (!entry.is_object() || !jsonGet(entry, "secret"))
            return false;
    }
    return true;
}

AccountsFileResult readAndOtpEntries(const Json &entries) {
    if (!looksLikeAndOtp(entries))
        return Problem::Damaged;
    return readEntries(QStringLiteral("andotp"), entries, [](const Json &item, Candidate &entry) {
        entry.kind = otpKind(textOf(item, "type"));
        entry.secret = jsonText(jsonGet(item, "secret"));
        entry.algorithm = textOf(item, "algorithm");
        entry.digits = integerOf(item, "digits", 6);
        entry.period = integerOf(item, "period", 30);
        const QString label = textOf(item, "label");
        if (jsonGet(item, "issuer")) {
            entry.issuer = textOf(item, "issuer");
            entry.name = label;
        } else {
            // Backups before issuers were kept wrote "issuer - name" into the label.
            const int dash = label.indexOf(QLatin1String(" - "));
            entry.issuer = dash < 0 ? QString() : label.left(dash);
            entry.name = dash < 0 ? label : label.mid(dash + 3);
        }
    });
}

constexpr int kAndOtpSaltSize = 12;
constexpr int kAndOtpNonceSize = 12;
constexpr int kAndOtpHeaderSize = 4 + kAndOtpSaltSize;

// andOTP's current encrypted backup: iterations (4 bytes, big-endian), salt, nonce, ciphertext,
// tag; the key is PBKDF2-HMAC-SHA1 of the password. The iterations are read before any work, so
// a file of other bytes is told apart by them (andOTP writes 140 000 to 160 000).
std::optional<quint32> andOtpIterations(const QByteArray &bytes) {
    if (bytes.size() < kAndOtpHeaderSize + kAndOtpNonceSize + kGcmTagSize)
        return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 iterations = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    // Above ten million no andOTP wrote it; such a file is something else.
    if (iterations < 1000 || iterations > 10'000'000)
        return std::nullopt;
    return iterations;
}

std::optional<QByteArray> openAndOtp(const QByteArray &key, const QByteArray &bytes, int offset) {
    if (bytes.size() < offset + kAndOtpNonceSize + kGcmTagSize)
        return std::nullopt;
    const int length = bytes.size() - offset - kAndOtpNonceSize - kGcmTagSize;
    return aesGcmOpen(key, bytes.mid(offset, kAndOtpNonceSize), bytes.mid(offset + kAndOtpNonceSize, length),
                      bytes.right(kGcmTagSize));
}

AccountsFileResult readAndOtpPlain(const QByteArray &plain) {
    const auto entries = parseJson(plain);
    if (!entries)
        return Problem::Damaged;
    return readAndOtpEntries(*entries);
}

// A file of bytes that are not text: an encrypted andOTP backup or nothing this reader knows.
AccountsFileResult readBinary(const QByteArray &bytes, const std::optional<QString> &password,
                              const KdfBounds &bounds) {
    const auto iterations = andOtpIterations(bytes);
    if (!password)
        return iterations ? Problem::NeedsPassword : Problem::NotRecognised;
    const QByteArray secret = passwordBytes(*password);
    if (iterations) {
        const auto key =
            pbkdf2Key(secret, bytes.mid(4, kAndOtpSaltSize), *iterations, Pbkdf2Hash::Sha1, bounds);
        if (!key)
            return Problem::TooLarge;
        if (const auto plain = openAndOtp(*key, bytes, kAndOtpHeaderSize))
            return readAndOtpPlain(*plain);
    }
    // The old format (nonce, ciphertext, tag under the SHA-256 of the password) has no header at
    // all; only a password that opens it tells it from any other bytes.
    if (const auto plain = openAndOtp(sha256Digest(secret), bytes, 0))
        return readAndOtpPlain(*plain);
    return iterations ? Problem::WrongPassword : Problem::NotRecognised;
}

// --- FreeOTP+ ----------------------------------------------------------------------------------

// FreeOTP+ writes the secret as Java's signed bytes.
std::optional<QString> signedByteSecret(const Json *value) {
    if (!value || !value->is_array() || value->empty())
        return std::nullopt;
    QByteArray secret;
    for (const Json &b : *value) {
        if (!b.is_number_integer())
            return QString(); // present but not bytes: refused as a bad secret
        const auto n = b.get<qint64>();
        if (n < -128 || n > 255)
            return QString();
        secret.append(char(n));
    }
    return base32Encode(secret);
}

AccountsFileResult readFreeOtpPlus(const Json &backup) {
    const Json *tokens = arrayOf(backup, "tokens");
    if (!tokens)
        return Problem::Damaged;
    return readEntries(QStringLiteral("freeotp-plus"), *tokens, [](const Json &token, Candidate &entry) {
        entry.kind = otpKind(textOf(token, "type"));
        entry.issuer = textOf(token, "issuerExt");
        entry.name = textOf(token, "label");
        entry.secret = signedByteSecret(jsonGet(token, "secret"));
        entry.algorithm = textOf(token, "algo");
        entry.digits = integerOf(token, "digits", 6);
        entry.period = integerOf(token, "period", 30);
    });
}

// --- Bitwarden JSON ----------------------------------------------------------------------------

AccountsFileResult readBitwardenJson(const Json &backup) {
    // Encrypted exports (account-bound or with a password of their own) are not read.
    const Json *encrypted = jsonGet(backup, "encrypted");
    if (encrypted && encrypted->is_boolean() && encrypted->get<bool>())
        return Problem::NotRecognised;
    const Json *items = arrayOf(backup, "items");
    if (!items)
        return Problem::Damaged;
    EntryList list(QStringLiteral("bitwarden"));
    for (const Json &item : *items) {
        if (list.full())
            break;
        if (!item.is_object())
            continue;
        const Json *login = jsonGet(item, "login");
        if (!login || !login->is_object())
            continue;
        const QString totp = textOf(*login, "totp");
        if (totp.trimmed().isEmpty())
            continue;
        list.addCode(totp, textOf(item, "name"), textOf(*login, "username"), true);
    }
    return list.finish();
}

// --- Text: CSV and lists of links --------------------------------------------------------------

// RFC 4180 records (quoted fields, doubled quotes, CRLF or LF); nullopt on an open quote.
std::optional<QList<QStringList>> csvRecords(const QString &text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            record.append(field);
            field.clear();
            fieldStarted = false;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (fieldStarted || !record.isEmpty()) {
        record.append(field);
        records.append(record);
    }
    return records;
}

QString columnKey(const QString &header) {
    QString key;
    for (const QChar c : header) {
        if (c.isLetterOrNumber())
            key.append(c.toLower());
    }
    return key;
}

int findColumn(const QStringList &keys, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        const int at = keys.indexOf(QLatin1String(name));
        if (at >= 0)
            return at;
    }
    return -1;
}

bool isCommentOrBlank(const QString &line) {
    return line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//"));
}

// A CSV export whose header names a one-time-code column: Bitwarden (login_totp), 1Password
// (OTPAuth), KeePassXC (TOTP) and the like. nullopt when the text is no such CSV.
std::optional<AccountsFileResult> readCsv(const QString &text) {
    const int firstLine = text.indexOf(QLatin1Char('\n'));
    // The header alone decides; a text whose first line names no such column is not parsed.
    const QString headerLine = text.left(firstLine < 0 ? text.size() : firstLine);
    // A list of links may open with a comment that happens to hold commas and column-like words.
    if (isCommentOrBlank(headerLine.trimmed()))
        return std::nullopt;
    const auto header = csvRecords(headerLine);
    if (!header || header->isEmpty() || header->first().size() < 2)
        return std::nullopt;
    QStringList keys;
    for (const QString &name : header->first())
        keys.append(columnKey(name));
    const int code = findColumn(
        keys, {"logintotp", "totp", "otpauth", "otp", "otpurl", "otpuri", "totpuri", "onetimepassword"});
    if (code < 0)
        return std::nullopt;
    const int title = findColumn(keys, {"name", "title", "issuer", "service"});
    const int user = findColumn(keys, {"loginusername", "username", "user", "login", "email", "account"});
    const auto records = csvRecords(text);
    if (!records)
        return AccountsFileResult(Problem::Damaged);
    EntryList list(keys.at(code) == QLatin1String("logintotp") ? QStringLiteral("bitwarden")
                                                               : QStringLiteral("csv"));
    for (int i = 1; i < records->size() && !list.full(); ++i) {
        const QStringList &row = records->at(i);
        const QString value = row.value(code).trimmed();
        if (value.isEmpty())
            continue;
        list.addCode(value, title >= 0 ? row.value(title) : QString(),
                     user >= 0 ? row.value(user) : QString(), true);
    }
    return list.finish();
}

bool isLink(const QString &line) {
    return line.left(8).compare(QLatin1String("otpauth:"), Qt::CaseInsensitive) == 0 ||
           line.left(18).compare(QLatin1String("otpauth-migration:"), Qt::CaseInsensitive) == 0;
}

// One otpauth:// (or otpauth-migration://) link a line, as several apps export them. The first
// line that is neither blank nor a comment must be a link; later lines that are not become
// refused entries, so nothing in the file goes unmentioned.
std::optional<AccountsFileResult> readLinkList(const QString &text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool seenLink = false;
    EntryList list(QStringLiteral("otpauth-list"));
    for (const QString &raw : lines) {
        if (list.full())
            break;
        const QString line = raw.trimmed();
        if (isCommentOrBlank(line))
            continue;
        if (!seenLink && !isLink(line))
            return std::nullopt;
        seenLink = true;
        list.addCode(line, QString(), QString(), false);
    }
    if (!seenLink)
        return std::nullopt;
    return list.finish();
}

// --- Recognition -------------------------------------------------------------------------------

std::optional<QString> utf8Text(const QByteArray &bytes) {
    if (bytes.contains('\0'))
        return std::nullopt;
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Members that only the formats read here put at the top of their JSON, to tell a damaged file
// of theirs from any other JSON.
bool namesKnownMembers(const QByteArray &bytes) {
    for (const char *member : {"\"db\"", "\"header\"", "\"servicesEncrypted\"", "\"schemaVersion\"",
                               "\"tokenOrder\"", "\"tokens\"", "\"items\"", "\"secret\""}) {
        if (bytes.contains(member))
            return true;
    }
    return false;
}

AccountsFileResult readJson(const QByteArray &bytes, const std::optional<QString> &password,
                            const KdfBounds &bounds) {
    const auto document = parseJson(bytes);
    if (!document)
        return namesKnownMembers(bytes) ? Problem::Damaged : Problem::NotRecognised;
    if (document->is_array())
        return looksLikeAndOtp(*document) ? readAndOtpEntries(*document) : Problem::NotRecognised;
    if (!document->is_object())
        return Problem::NotRecognised;
    if (jsonGet(*document, "header") && jsonGet(*document, "db"))
        return readAegis(*document, password, bounds);
    if (jsonGet(*document, "schemaVersion") &&
        (jsonGet(*document, "services") || jsonGet(*document, "servicesEncrypted")))
        return readTwoFas(*document, password, bounds);
    if (arrayOf(*document, "tokens"))
        return readFreeOtpPlus(*document);
    if (jsonGet(*document, "items") && (jsonGet(*document, "encrypted") || jsonGet(*document, "folders")))
        return readBitwardenJson(*document);
    return Problem::NotRecognised;
}

} // namespace

AccountsFileResult readForeignFile(const QByteArray &bytes, const std::optional<QString> &password,
                                   const KdfBounds &bounds) {
    if (bytes.size() > maxAccountsFileSize)
        return Problem::TooLarge;
    const auto text = utf8Text(bytes);
    if (!text)
        return readBinary(bytes, password, bounds);
    const QString trimmed = text->trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return readJson(trimmed.toUtf8(), password, bounds);
    if (auto csv = readCsv(trimmed))
        return std::move(*csv);
    if (auto links = readLinkList(trimmed))
        return std::move(*links);
    return Problem::NotRecognised;
}

AccountsFileResult readForeignFile(const QByteArray &bytes, const std::optional<QString> &password) {
    return readForeignFile(bytes, password, KdfBounds());
}

} // namespace qv
