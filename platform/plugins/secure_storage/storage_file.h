#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The storage file format: one line of Base64 over AES-256-CTR of the PKCS#7-padded JSON text.
// Key and initial counter block come from the SHA-256 hex of the storage secret.
namespace qv::storage_file {

struct Cipher {
    std::array<unsigned char, 32> key;
    std::array<unsigned char, 16> counter;
};

Cipher deriveCipher(const QString &secret);

// Plaintext to file content (Base64 text, no line break).
QByteArray seal(const Cipher &cipher, const QByteArray &plaintext);
// File content to plaintext; nullopt when the text is not Base64 of a padded ciphertext under this
// cipher (for instance a file written with another passphrase). Surrounding white space is
// ignored; an empty text gives an empty plaintext.
std::optional<QByteArray> open(const Cipher &cipher, const QByteArray &content);

// Creates `path` and its missing parents readable by the owner only. Throws StorageException.
void makePrivateDirectory(const QString &path);
// Reads the whole file, creating it empty (owner-only) when absent. Throws StorageException.
QByteArray readOrCreate(const QString &path);
// Replaces the file's content so that a crash or a full disk leaves either the old or the new
// content whole: temporary file in the same folder, fsync, rename. Throws StorageException.
void replaceAtomically(const QString &path, const QByteArray &content);

// Removes the temporary copies replaceAtomically leaves when its process is killed mid-save. Only
// safe while no other process can be saving `path`. Gives how many were removed.
int removeTemporaries(const QString &path);

} // namespace qv::storage_file
