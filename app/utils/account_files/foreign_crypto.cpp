/*
 * Turns passwords into 32-byte keys and opens AES-256-GCM data for the importers of other apps'
 * files, all through OpenSSL's EVP calls. A caller derives a key with PBKDF2, scrypt or a plain
 * SHA-256, then hands it to the decryption, which also shows whether the password was right. The
 * functions share no state, and cost limits are checked before any derivation starts.
 */
#include "utils/account_files/foreign_crypto.h"

#include <openssl/evp.h>

#include <memory>

namespace qv {

namespace {

constexpr int kKeySize = 32;
constexpr int kTagSize = 16;

// The pointer borrows from `data` and holds only while that array lives unchanged.
const unsigned char *bytes(const QByteArray &data) {
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

std::optional<QByteArray> pbkdf2Key(const QByteArray &password, const QByteArray &salt, quint64 iterations,
                                    Pbkdf2Hash hash, const KdfBounds &bounds) {
    // This runs before the count is narrowed to int below; the default bound of 1,000,000 fits.
    if (iterations == 0 || iterations > bounds.maxPbkdf2Iterations)
        return std::nullopt;
    QByteArray key(kKeySize, '\0');
    const EVP_MD *md = hash == Pbkdf2Hash::Sha1 ? EVP_sha1() : EVP_sha256();
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(), bytes(salt), salt.size(), int(iterations),
                          md, key.size(), reinterpret_cast<unsigned char *>(key.data())) != 1)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> scryptKey(const QByteArray &password, const QByteArray &salt, quint64 n, quint64 r,
                                    quint64 p, const KdfBounds &bounds) {
    // Each factor is checked alone first, so the products below cannot overflow.
    if (n < 2 || (n & (n - 1)) != 0 || r == 0 || p == 0 || n > bounds.maxScryptWork ||
        r > bounds.maxScryptWork || p > bounds.maxScryptWork)
        return std::nullopt;
    // By default three factors of 2^21 multiply to 2^63, which still fits quint64. Memory can
    // refuse what work allows: N 2^18, r 8, p 1 is work 2^21, but needs 256 MiB against 128.
    if (n * r > bounds.maxScryptWork || n * r * p > bounds.maxScryptWork ||
        128 * n * r > bounds.maxScryptMemory)
        return std::nullopt;
    QByteArray key(kKeySize, '\0');
    // OpenSSL wants room for its own block beside the 128 * N * r bytes of V.
    const quint64 maxMemory = 128 * n * r + 128 * r * p + 1024 * 1024;
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()), bytes(salt), size_t(salt.size()), n, r,
                       p, maxMemory, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size())) != 1)
        return std::nullopt;
    return key;
}

QByteArray sha256Digest(const QByteArray &data) {
    // The digest is as long as an AES-256 key, so old andOTP backups use it as one directly.
    QByteArray digest(kKeySize, '\0');
    if (EVP_Digest(data.constData(), std::size_t(data.size()),
                   reinterpret_cast<unsigned char *>(digest.data()), nullptr, EVP_sha256(), nullptr) != 1)
        digest.fill('\0');
    return digest;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &nonce,
                                     const QByteArray &ciphertext, const QByteArray &tag) {
    // OpenSSL gets key and tag as bare pointers and reads fixed lengths, so a shorter array would
    // be read past its end.
    if (key.size() != kKeySize || tag.size() != kTagSize || nonce.isEmpty() || nonce.size() > 64)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    QByteArray plain(ciphertext.size() + kTagSize, '\0');
    int length = 0;
    int tail = 0;
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    QByteArray tagCopy = tag;
    // The order matters: cipher, nonce length, then key and nonce. The tag must be set before the
    // final call, which checks it; until then the decrypted bytes are unverified and must not be
    // returned.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &length, bytes(ciphertext), ciphertext.size()) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tagCopy.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + length, &tail) != 1)
        return std::nullopt;
    // Drops the spare block: 20 bytes of ciphertext get a 36-byte buffer and leave 20.
    plain.truncate(length + tail);
    return plain;
}

} // namespace qv
