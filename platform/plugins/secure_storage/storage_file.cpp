/*
 * Turns a plaintext into Base64 ciphertext and back, and reads and replaces the file that holds
 * it. seal and open take the same Cipher and share one aesCtr pass: seal pads before it, open
 * checks and strips the padding after it. The disk functions know nothing of encryption and move
 * raw bytes only, so what readOrCreate returns can go to open and what seal returns can go to
 * replaceAtomically. A failed read or save throws StorageException, while content that does not
 * decrypt to valid padding comes back as nullopt. No state is kept between calls.
 */
#include "platform/plugins/secure_storage/storage_file.h"

#include "platform/support/errors.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::storage_file {

namespace {

constexpr int kBlock = 16;

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void failSys(const std::string &what, const QString &path) {
    throw StorageException(what + " " + path.toStdString() + ": " + std::strerror(errno));
}

QByteArray sha256Hex(const QByteArray &data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr))
        throw StorageException("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

// CTR is its own inverse, so one routine serves both directions.
QByteArray aesCtr(const Cipher &cipher, const QByteArray &input) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // CTR writes exactly as many bytes as it reads; the extra block is spare room, and truncate
    // below cuts the result to what was written.
    QByteArray output(input.size() + kBlock, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    if (!ctx ||
        !EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, cipher.key.data(),
                            cipher.counter.data()) ||
        !EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                           reinterpret_cast<const unsigned char *>(input.constData()), input.size()) ||
        !EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &tail))
        throw StorageException("AES-256-CTR failed");
    output.truncate(written + tail);
    return output;
}

// Keeps errno across the close, so that failSys can still report the read error that came before
// it.
void closeQuietly(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Temporary copies are named "." + file name + "." + six characters mkostemp picks.
QString temporaryPrefix(const QFileInfo &info) {
    return QStringLiteral(".") + info.fileName() + QLatin1Char('.');
}

} // namespace

Cipher deriveCipher(const QString &secret) {
    const QByteArray hex = sha256Hex(secret.toUtf8());
    Cipher cipher;
    std::memcpy(cipher.key.data(), hex.constData(), cipher.key.size());
    std::memcpy(cipher.counter.data(), hex.constData(), cipher.counter.size());
    return cipher;
}

// With 20 bytes of text, 12 bytes of value 12 are added to make 32; with 32 bytes, 16 bytes of
// value 16 make 48. An empty text becomes one block of padding, so sealed content is never empty.
QByteArray seal(const Cipher &cipher, const QByteArray &plaintext) {
    // A full block of padding when the text already fills its last block.
    const int pad = kBlock - plaintext.size() % kBlock;
    QByteArray padded = plaintext;
    padded.append(pad, char(pad));
    return aesCtr(cipher, padded).toBase64();
}

std::optional<QByteArray> open(const Cipher &cipher, const QByteArray &content) {
    // A file readOrCreate has just created is empty and must count as an empty plaintext, not as a
    // failed decryption.
    const QByteArray text = content.trimmed();
    if (text.isEmpty())
        return QByteArray();
    // The strict option matters: by default Qt skips characters that are not Base64 and would
    // decode a damaged file to something else.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kBlock != 0)
        return std::nullopt;
    QByteArray plain = aesCtr(cipher, decoded.decoded);
    // CTR gives some bytes under any key, so the padding is what tells a wrong cipher apart. A
    // last byte of 12 needs the last 12 bytes to be 12; 0 or 17 is refused at once. back() needs
    // at least one byte, which the size check above ensures.
    const int pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kBlock)
        return std::nullopt;
    for (int i = plain.size() - pad; i < plain.size(); ++i)
        if (static_cast<unsigned char>(plain.at(i)) != pad)
            return std::nullopt;
    plain.chop(pad);
    return plain;
}

void makePrivateDirectory(const QString &path) {
    // cleanPath drops a trailing slash and dots, so that path() below gives the real parent.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return;
    // Only the folders created here get the owner-only mode; existing ones are left alone.
    const QString parent = QFileInfo(absolute).path();
    // The root folder is its own parent, which ends the recursion. Parents are made first: when
    // only /a exists, /a/b/c makes /a/b and then /a/b/c.
    if (parent != absolute)
        makePrivateDirectory(parent);
    // EEXIST is accepted because another process may create the folder between the check above and
    // this call.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
        failSys("cannot create folder", absolute);
}

QByteArray readOrCreate(const QString &path) {
    makePrivateDirectory(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        failSys("cannot open", path);
    QByteArray content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before any data came; reading again loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            closeQuietly(fd);
            failSys("cannot read", path);
        }
        if (n == 0)
            break;
        content.append(buffer, int(n));
    }
    ::close(fd);
    return content;
}

void replaceAtomically(const QString &path, const QByteArray &content) {
    const QFileInfo info(path);
    makePrivateDirectory(info.absolutePath());

    // Removed again on every failure; the error text is built before the clean-up runs.
    struct Temporary {
        QByteArray name;
        int fd = -1;
        // Also set when there was never a file to remove; it tells the destructor to leave the
        // name alone.
        bool renamed = false;
        ~Temporary() {
            if (fd >= 0)
                ::close(fd);
            if (!renamed)
                ::unlink(name.constData());
        }
    } temporary{QFile::encodeName(info.absolutePath() + QLatin1Char('/') + temporaryPrefix(info) +
                                  QStringLiteral("XXXXXX"))};
    // Overwrites the six X characters in name, so the rename and the clean-up below use the name
    // really created.
    temporary.fd = ::mkostemp(temporary.name.data(), O_CLOEXEC); // mode 0600, kept by the rename
    if (temporary.fd < 0) {
        temporary.renamed = true; // nothing was created
        failSys("cannot create a temporary file for", path);
    }
    const char *data = content.constData();
    qint64 left = content.size();
    // write may take fewer bytes than asked, so the rest is sent until nothing is left.
    while (left > 0) {
        const ssize_t n = ::write(temporary.fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failSys("cannot write", path);
        data += n;
        left -= n;
    }
    // Must come before the rename: otherwise a crash could leave the final name pointing at
    // content that never reached the disk.
    if (::fsync(temporary.fd) != 0)
        failSys("cannot flush", path);
    // The descriptor is given up before the close, so that after a failed close the destructor
    // does not close the same number again.
    const int fd = std::exchange(temporary.fd, -1);
    if (::close(fd) != 0)
        failSys("cannot close", path);
    if (::rename(temporary.name.constData(), QFile::encodeName(path).constData()) != 0)
        failSys("cannot replace", path);
    temporary.renamed = true;

    // Makes the rename itself durable; the new content is already whole either way.
    const int dir =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed is not reported, because the new content is
    // already in place and an exception would tell the caller that the save failed.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

int removeTemporaries(const QString &path) {
    const QFileInfo info(path);
    const QString prefix = temporaryPrefix(info);
    int removed = 0;
    // Six question marks match exactly the characters mkostemp picks: for a.json, .a.json.x7Kq2Z
    // matches and a.json itself does not. Hidden is needed because the names start with a dot.
    const QStringList names =
        QDir(info.absolutePath())
            .entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // A copy that cannot be removed is left in place and not counted.
        if (::unlink(QFile::encodeName(info.absolutePath() + QLatin1Char('/') + name).constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace qv::storage_file
