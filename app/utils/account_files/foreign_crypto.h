#pragma once

#include <QByteArray>

#include <optional>

namespace qv {

// What a file may ask of the key derivation: other apps write their cost into the file, so a
// hostile one could otherwise ask for gigabytes of memory or minutes of hashing.
struct KdfBounds {
    // PBKDF2 iterations (2FAS uses 10 000, andOTP 140 000 to 160 000).
    quint32 maxPbkdf2Iterations = 1'000'000;
    // scrypt: the memory 128 * N * r bytes and the work N * r * p (Aegis: N 2^15, r 8, p 1, which
    // is 32 MiB and 2^18).
    quint64 maxScryptMemory = 128ull * 1024 * 1024;
    quint64 maxScryptWork = 1ull << 21;
};

enum class Pbkdf2Hash { Sha1, Sha256 };

// The 32-byte key, or nullopt when the count is 0 or beyond the bounds.
std::optional<QByteArray> pbkdf2Key(const QByteArray &password, const QByteArray &salt, quint64 iterations,
                                    Pbkdf2Hash hash, const KdfBounds &bounds);

// The 32-byte key, or nullopt when N is not a power of two above 1, r or p is 0, or the cost is
// beyond the bounds.
std::optional<QByteArray> scryptKey(const QByteArray &password, const QByteArray &salt, quint64 n, quint64 r,
                                    quint64 p, const KdfBounds &bounds);

// SHA-256 of the data (32 bytes).
QByteArray sha256Digest(const QByteArray &data);

// AES-256-GCM with a 16-byte tag and no associated data; nullopt when the key or tag has the
// wrong size, the nonce is empty, or the tag does not match (wrong key, altered data).
std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &nonce,
                                     const QByteArray &ciphertext, const QByteArray &tag);

} // namespace qv
