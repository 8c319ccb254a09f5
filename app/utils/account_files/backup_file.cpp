/*
 * Writes accounts as a password-encrypted backup and reads such files back, handing files without
 * the backup magic to the foreign readers. Writing derives a key and a password verifier with
 * scrypt, completes the header, then seals the accounts' JSON with AES-256-GCM, the header being
 * authenticated along with it. Reading goes the other way and checks the cheap things first: size,
 * version, header check and cost limits come before the slow key derivation, and the verifier
 * before decryption. That order also decides which problem the user is told. Key and plaintext
 * buffers are wiped once used.
 */
#include "utils/account_files/backup_file.h"

#include "utils/account_files/foreign_files.h"
#include "utils/support/base32.h"
#include "utils/support/errors.h"
#include "utils/support/otp_generator.h"

#include "platform/support/errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace qv {

namespace {

// Layout of version 1 (docs/backup-format.md). Everything before the ciphertext is the header,
// authenticated as the cipher's additional data.
constexpr int kVersionAt = kBackupMagicSize;
constexpr int kKdfIdAt = kVersionAt + 1;
constexpr int kLog2NAt = kKdfIdAt + 1;
constexpr int kRAt = kLog2NAt + 1;
constexpr int kPAt = kRAt + 1;
constexpr int kSaltAt = kPAt + 1;
constexpr int kSaltSize = 16;
// Each offset follows from the field before it, so resizing one field moves all later ones and
// changes the format. Counted from the end of the magic, the salt is at 5, the nonce at 21, the
// verifier at 33 and the check at 49; the header ends at 57.
constexpr int kNonceAt = kSaltAt + kSaltSize;
constexpr int kNonceSize = 12;
constexpr int kVerifierAt = kNonceAt + kNonceSize;
constexpr int kVerifierSize = 16;
constexpr int kCheckAt = kVerifierAt + kVerifierSize;
constexpr int kCheckSize = 8;
constexpr int kHeaderSize = kCheckAt + kCheckSize;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;
constexpr quint8 kScryptId = 1;

const QString kFormat = QStringLiteral("quorvant-backup");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

quint8 byteAt(const QByteArray &bytes, int at) {
    // Without the unsigned cast, a byte of 128 or more could come out negative where char is
    // signed and slip past comparisons such as the version test.
    return quint8(bytes.at(at));
}

// The header's own check: a damaged salt or nonce is told apart from a wrong password.
QByteArray headerCheck(const QByteArray &header) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // Hashes only what lies before the check field, so the result is the same whether that field
    // is still zero or already filled in. The first 8 bytes of the digest are kept.
    SHA256(reinterpret_cast<const unsigned char *>(header.constData()), size_t(kCheckAt), digest);
    return QByteArray(reinterpret_cast<const char *>(digest), kCheckSize);
}

qint64 kdfMemory(const BackupKdf &kdf) {
    // The bytes scrypt needs for its large table and its parallel blocks: log2N 15, r 8 and p 1
    // give 32 MiB plus 1 KiB. The 64-bit factors keep the products from overflowing int.
    return qint64(128) * kdf.r * (qint64(1) << kdf.log2N) + qint64(128) * kdf.r * kdf.p;
}

bool withinLimits(const BackupKdf &kdf, const BackupKdfLimits &limits) {
    // Must come before the shift below. With log2N at most 40, and r and p read from one byte
    // each, the products here and in kdfMemory() stay under 2^63.
    if (kdf.log2N < 1 || kdf.log2N > 40 || kdf.r < 1 || kdf.p < 1)
        return false;
    const qint64 n = qint64(1) << kdf.log2N;
    return kdfMemory(kdf) <= limits.maxMemory && n * kdf.r * kdf.p <= limits.maxWork;
}

// The cipher key followed by the password verifier.
std::optional<QByteArray> deriveKey(const QString &password, const QByteArray &salt, const BackupKdf &kdf) {
    QByteArray pass = password.toUtf8();
    // One derivation yields 48 bytes: the first 32 are the cipher key, the last 16 the verifier.
    // The verifier can be stored in the open without giving away the key bytes.
    QByteArray out(kKeySize + kVerifierSize, '\0');
    // OpenSSL refuses to run when its memory need exceeds the limit passed here; the extra 1 MiB
    // covers working space that kdfMemory() does not count.
    const int done = EVP_PBE_scrypt(pass.constData(), size_t(pass.size()),
                                    reinterpret_cast<const unsigned char *>(salt.constData()),
                                    size_t(salt.size()), quint64(1) << kdf.log2N, quint64(kdf.r),
                                    quint64(kdf.p), quint64(kdfMemory(kdf) + 1024 * 1024),
                                    reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()));
    // Wiped before the result is tested, so a failed derivation leaves no UTF-8 copy of the
    // password either.
    OPENSSL_cleanse(pass.data(), size_t(pass.size()));
    if (done != 1)
        return std::nullopt;
    return out;
}

struct Sealed {
    QByteArray ciphertext;
    QByteArray tag;
};

// AES-256-GCM one way or the other; nullopt when the tag does not match (opening) or the cipher
// fails.
std::optional<QByteArray> gcm(bool seal, const QByteArray &key, const QByteArray &nonce,
                              const QByteArray &aad, const QByteArray &input, QByteArray *tag) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The order matters: the cipher is chosen first, then the nonce length is set, and only then
    // are key and nonce loaded, because the nonce is read at the length in force.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, seal ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, k, iv, seal ? 1 : 0) != 1)
        return std::nullopt;
    int length = 0;
    // A null output marks the input as additional data: it is authenticated but not encrypted, and
    // has to go in before the first byte of the message.
    if (EVP_CipherUpdate(ctx.get(), nullptr, &length,
                         reinterpret_cast<const unsigned char *>(aad.constData()), aad.size()) != 1)
        return std::nullopt;
    QByteArray output(input.size() + 16, '\0');
    auto *o = reinterpret_cast<unsigned char *>(output.data());
    if (EVP_CipherUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char *>(input.constData()),
                         input.size()) != 1)
        return std::nullopt;
    int total = length;
    // When opening, the expected tag must be in place before the final call, which is where it is
    // compared.
    if (!seal && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag->data()) != 1)
        return std::nullopt;
    // When opening, this fails if key, nonce, header, ciphertext or tag differ from what was
    // sealed. The output already holds decrypted but unverified bytes by then, so it is wiped and
    // not returned.
    if (EVP_CipherFinal_ex(ctx.get(), o + total, &length) != 1) {
        OPENSSL_cleanse(output.data(), size_t(output.size()));
        return std::nullopt;
    }
    total += length;
    if (seal) {
        // The tag exists only after the final call, so it is fetched last.
        tag->resize(kTagSize);
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag->data()) != 1)
            return std::nullopt;
    }
    output.truncate(total);
    return output;
}

void wipe(QByteArray &bytes) {
    // data() detaches a shared array, so this wipes the real bytes only if no other QByteArray
    // shares the buffer.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QByteArray randomBytes(int size) {
    QByteArray bytes(size, '\0');
    // A failure throws, since going on would leave the salt or nonce all zero and a repeated nonce
    // under one key breaks GCM.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), size) != 1)
        throw FormatException("no random bytes for the backup file");
    return bytes;
}

QJsonValue numberOrText(const QString &text) {
    // A text that is not a number is written as it stands rather than lost; integerOf() reads both
    // forms.
    if (const auto value = parseDecimalInteger(text))
        return QJsonValue(double(*value));
    return QJsonValue(text);
}

QByteArray plaintextOf(const QList<ExternalAccount> &accounts) {
    QJsonArray entries;
    for (const ExternalAccount &account : accounts) {
        // The parameters are "algorithm:digits:period", so "SHA1:6:30" gives SHA1, 6 and 30.
        // value() returns an empty text for a missing part, where at() would go out of bounds.
        const QStringList parts = account.parameters.split(QLatin1Char(':'));
        entries.append(QJsonObject{
            {QStringLiteral("issuer"), account.issuer},
            {QStringLiteral("name"), account.name},
            {QStringLiteral("secret"), account.secret},
            {QStringLiteral("algorithm"), parts.value(0)},
            {QStringLiteral("digits"), numberOrText(parts.value(1))},
            {QStringLiteral("period"), numberOrText(parts.value(2))},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("accounts"), entries}}).toJson(QJsonDocument::Compact);
}

std::optional<qint64> integerOf(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested first because converting a double that qint64 cannot hold is
        // undefined. The round trip then rejects fractions: 30.5 becomes 30, which differs.
        if (number >= -1e15 && number <= 1e15 && number == double(qint64(number)))
            return qint64(number);
        return std::nullopt;
    }
    if (value.isString())
        return parseDecimalInteger(value.toString());
    return std::nullopt;
}

// One entry of the decrypted list as an account, kept exactly as it was written (issuer and name
// are not rearranged as migration entries are), or the reason it cannot be one.
std::variant<ExternalAccount, ExternalRefusal> accountOf(const QJsonObject &entry) {
    ExternalAccount account;
    account.issuer = entry.value(QStringLiteral("issuer")).toString();
    account.name = entry.value(QStringLiteral("name")).toString();
    const QString algorithm = entry.value(QStringLiteral("algorithm")).toString();
    const auto digits = integerOf(entry.value(QStringLiteral("digits")));
    const auto period = integerOf(entry.value(QStringLiteral("period")));
    // The first test that fails names the reason, so an entry with both an unknown algorithm and a
    // bad secret is reported as Unsupported. Missing digits or period count as OutOfRange.
    if (!isSupportedOtpAlgorithm(algorithm))
        return ExternalRefusal::Unsupported;
    if (!digits || !period || !isOtpDigitsInRange(*digits) || !isOtpPeriodInRange(*period))
        return ExternalRefusal::OutOfRange;
    const std::optional<QString> secret =
        normalizedOtpSecret(entry.value(QStringLiteral("secret")).toString());
    if (!secret)
        return ExternalRefusal::BadSecret;
    // The secret is kept in its normalised form, unlike issuer and name.
    account.secret = *secret;
    account.parameters =
        algorithm + QLatin1Char(':') + QString::number(*digits) + QLatin1Char(':') + QString::number(*period);
    return account;
}

AccountsFileResult accountsOf(const QByteArray &plaintext) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(plaintext, &error);
    const QJsonValue list = document.object().value(QStringLiteral("accounts"));
    // The tag matched, so only a writer with the password made this; still, it is read as
    // outside input.
    if (error.error != QJsonParseError::NoError || !list.isArray())
        return AccountsFileProblem::Damaged;
    const QJsonArray entries = list.toArray();
    // Too many entries refuse the whole file, so the user never gets a silently shortened list.
    if (entries.size() > maxAccountsFileEntries)
        return AccountsFileProblem::TooLarge;
    AccountsFile file{kFormat, {}, {}};
    for (int i = 0; i < entries.size(); ++i) {
        // An element that is not an object reads as an empty one. Having no digits or period it is
        // refused, and ends up among the skipped entries instead of failing the file.
        const QJsonObject entry = entries.at(i).toObject();
        auto account = accountOf(entry);
        if (auto *usable = std::get_if<ExternalAccount>(&account)) {
            file.accounts.append(std::move(*usable));
        } else {
            // Positions are counted from 1, so a nameless entry at index 2 is listed as "entry 3".
            file.skipped.append({fileEntryLabel(entry.value(QStringLiteral("issuer")).toString(),
                                                entry.value(QStringLiteral("name")).toString(), i + 1),
                                 std::get<ExternalRefusal>(account)});
        }
    }
    return file;
}

} // namespace

bool isBackupFile(const QByteArray &bytes) {
    // Only the magic is compared, so a truncated backup or one of a newer version is still
    // recognised and gets its own problem from readBackupFile().
    return bytes.startsWith(QByteArray::fromRawData(kBackupMagic, kBackupMagicSize));
}

QByteArray writeBackup(const QList<ExternalAccount> &accounts, const QString &password, BackupKdf kdf) {
    if (password.isEmpty())
        throw FormatException("a backup needs a password");
    QByteArray header(kHeaderSize, '\0');
    header.replace(0, kBackupMagicSize, QByteArray(kBackupMagic, kBackupMagicSize));
    header[kVersionAt] = char(kBackupVersion);
    header[kKdfIdAt] = char(kScryptId);
    // The header has one byte for each cost parameter, so values above 255 would not read back as
    // written.
    header[kLog2NAt] = char(kdf.log2N);
    header[kRAt] = char(kdf.r);
    header[kPAt] = char(kdf.p);
    // Salt and nonce are drawn anew for each file, so the same password gives a different key
    // every time.
    const QByteArray salt = randomBytes(kSaltSize);
    const QByteArray nonce = randomBytes(kNonceSize);
    header.replace(kSaltAt, kSaltSize, salt);
    header.replace(kNonceAt, kNonceSize, nonce);
    std::optional<QByteArray> derived = deriveKey(password, salt, kdf);
    if (!derived)
        throw FormatException("the backup key cannot be made");
    header.replace(kVerifierAt, kVerifierSize, derived->mid(kKeySize, kVerifierSize));
    // The check goes in last because it covers all the fields before it, the verifier included.
    // The header must not change after this: the whole of it is authenticated by the encryption
    // below.
    header.replace(kCheckAt, kCheckSize, headerCheck(header));

    QByteArray plaintext = plaintextOf(accounts);
    QByteArray tag;
    QByteArray key = derived->left(kKeySize);
    const std::optional<QByteArray> ciphertext = gcm(true, key, nonce, header, plaintext, &tag);
    // These are wiped before the result is tested, so the failing path leaves none of them behind
    // either.
    wipe(plaintext);
    wipe(key);
    wipe(*derived);
    if (!ciphertext)
        throw FormatException("the backup cannot be encrypted");
    return header + *ciphertext + tag;
}

AccountsFileResult readBackupFile(const QByteArray &bytes, const std::optional<QString> &password,
                                  const BackupKdfLimits &limits) {
    if (!isBackupFile(bytes))
        return AccountsFileProblem::NotRecognised;
    if (bytes.size() > maxAccountsFileSize)
        return AccountsFileProblem::TooLarge;
    // Makes sure the version byte exists. The full length is tested only after the version, as a
    // newer layout may be shorter.
    if (bytes.size() <= kVersionAt)
        return AccountsFileProblem::Damaged;
    // A later version may lay out everything after its number differently.
    if (byteAt(bytes, kVersionAt) > kBackupVersion)
        return AccountsFileProblem::NewerVersion;
    if (bytes.size() < kHeaderSize + kTagSize)
        return AccountsFileProblem::Damaged;
    const QByteArray header = bytes.left(kHeaderSize);
    if (byteAt(bytes, kVersionAt) != kBackupVersion || byteAt(bytes, kKdfIdAt) != kScryptId ||
        CRYPTO_memcmp(headerCheck(header).constData(), header.constData() + kCheckAt, kCheckSize) != 0)
        return AccountsFileProblem::Damaged;
    const BackupKdf kdf{byteAt(bytes, kLog2NAt), byteAt(bytes, kRAt), byteAt(bytes, kPAt)};
    // Tested before any key is derived, so the numbers in a file cannot demand more memory or work
    // than the caller allows.
    if (!withinLimits(kdf, limits))
        return AccountsFileProblem::Damaged;
    // Asked for only once the header has proved sound, so a caller can pass no password to learn
    // whether one is needed, without paying for a derivation.
    if (!password)
        return AccountsFileProblem::NeedsPassword;

    std::optional<QByteArray> derived = deriveKey(*password, header.mid(kSaltAt, kSaltSize), kdf);
    if (!derived)
        return AccountsFileProblem::Damaged;
    QByteArray key = derived->left(kKeySize);
    // A wrong password shows up here, before decryption. Once the verifier matches, a failing tag
    // can be reported as damage instead.
    const bool rightPassword =
        CRYPTO_memcmp(derived->constData() + kKeySize, header.constData() + kVerifierAt, kVerifierSize) == 0;
    // The key is a copy of its own, so the derived bytes can go now.
    wipe(*derived);
    if (!rightPassword) {
        wipe(key);
        return AccountsFileProblem::WrongPassword;
    }
    QByteArray tag = bytes.right(kTagSize);
    // What lies between header and tag; the length test above keeps this size from going negative.
    const QByteArray ciphertext = bytes.mid(kHeaderSize, bytes.size() - kHeaderSize - kTagSize);
    std::optional<QByteArray> plaintext =
        gcm(false, key, header.mid(kNonceAt, kNonceSize), header, ciphertext, &tag);
    wipe(key);
    if (!plaintext)
        return AccountsFileProblem::Damaged;
    AccountsFileResult result = accountsOf(*plaintext);
    wipe(*plaintext);
    return result;
}

AccountsFileResult readAccountsFile(const QByteArray &bytes, const std::optional<QString> &password) {
    // The size is tested before the kind, so the bound holds for foreign files too.
    if (bytes.size() > maxAccountsFileSize)
        return AccountsFileProblem::TooLarge;
    if (isBackupFile(bytes))
        return readBackupFile(bytes, password);
    return readForeignFile(bytes, password);
}

void saveAccountsFile(const QString &path, const QByteArray &content) {
    // QSaveFile writes to a temporary file and renames it on commit(), so a failure before that
    // leaves an existing file at the path untouched. A short write counts as a failure.
    QSaveFile file(path);
    // Owner-only before the new file takes the old one's place: it holds every secret, even if
    // encrypted, and a readable copy would invite guessing the password offline.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(content) != content.size() || !file.commit())
        throw StorageException("cannot write " + path.toStdString() + ": " +
                               file.errorString().toStdString());
}

} // namespace qv
