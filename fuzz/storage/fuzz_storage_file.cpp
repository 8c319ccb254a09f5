// The storage file is read back from disk at every start, and the disk may hold anything: a file
// of another build, a cut-off write, a file someone edited. Whatever it holds, the reader ends
// with the map or with StorageException, and a map it accepted survives a save and a reload.
//
// Input: first byte selects the form; the rest is either the file content as it stands on disk
// (exercises Base64, the cipher and the padding) or a plaintext sealed under the right key first
// (exercises the JSON of the map).

#include "fuzz_support.h"

#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "platform/plugins/secure_storage/storage_file.h"
#include "platform/support/errors.h"
#include "task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qv;

namespace {
const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    static const storage_file::Cipher cipher = storage_file::deriveCipher(kSecret);
    static QTemporaryDir dir(fuzz::scratchTemplate("qv-fuzz-storage"));
    if (size == 0)
        return 0;
    const bool sealed = data[0] & 1;
    const QByteArray payload = fuzz::bytes(data + 1, size - 1);

    QByteArray content = payload;
    if (sealed) {
        content = storage_file::seal(cipher, payload);
        const std::optional<QByteArray> back = storage_file::open(cipher, content);
        fuzz::check(back && *back == payload, "seal then open gives the plaintext back");
    } else {
        storage_file::open(cipher, content);
    }

    static const QString path = dir.filePath(QString::fromLatin1(SecureStoragePlugin::fileName));
    static const QByteArray localPath = QFile::encodeName(path);
    if (!fuzz::putFile(localPath, content.constData(), size_t(content.size())))
        return 0;
    SecureStoragePlugin plugin(path);
    plugin.setSecret(kSecret);
    try {
        test::runTask(plugin.read(QStringLiteral("probe")));
    } catch (const StorageException &) {
        // Unreadable: it must stay so, and never be written over.
        try {
            test::runTask(plugin.write(QStringLiteral("probe"), QStringLiteral("x")));
            fuzz::fail("an unreadable file was written over");
        } catch (const StorageException &) {
        }
        fuzz::check(fuzz::fileBytes(localPath) == content, "an unreadable file keeps its bytes");
        return 0;
    }
    // Readable: a change saves the whole map, and a fresh reader sees the same values.
    const QString marker = QString::fromUtf8(payload.left(16));
    test::runTask(plugin.write(QStringLiteral("probe"), marker));
    SecureStoragePlugin again(path);
    again.setSecret(kSecret);
    const std::optional<QString> value = test::runTask(again.read(QStringLiteral("probe")));
    fuzz::check(value == marker, "a saved value reads back");
    return 0;
}
