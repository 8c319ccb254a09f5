#pragma once

// Migration payloads made independently of the app's codec: protoc and the test data's own copy
// of the message, as another authenticator app would write them.

#include "temp_dirs.h"

#include <QProcess>
#include <QUrl>

namespace qv::test {

// Runs protoc in `mode` ("--encode" or "--decode") on the fixture's message; stdin in, stdout out.
inline QByteArray protocMigration(const QString &mode, const QByteArray &input) {
    QProcess p;
    p.setWorkingDirectory(sourcePath(QStringLiteral("tests/utils/otpauth_migration/data")));
    p.start(QStringLiteral("protoc"),
            {mode + QStringLiteral("=GoogleAuthenticatorImport"), QStringLiteral("migration_payload.proto")});
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        qFatal("protoc failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// The data part of a migration link for a message in protobuf text format: Base64, and
// percent-encoded unless told otherwise.
inline QString foreignPayload(const QByteArray &textFormat, bool percentEncoded = true) {
    const QByteArray base64 = protocMigration(QStringLiteral("--encode"), textFormat).toBase64();
    return QString::fromLatin1(percentEncoded ? QUrl::toPercentEncoding(QString::fromLatin1(base64))
                                              : base64);
}

} // namespace qv::test
