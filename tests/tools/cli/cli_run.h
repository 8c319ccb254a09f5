#pragma once

// Runs quorvant-cli (or another program) as a user would: a separate process, its output read
// back whole.
#include "temp_dirs.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

struct Run {
    int status = -1; // -1: killed by a signal or timed out
    QString out;
    QString err;
    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Waits for a started process (killing it after a minute) and collects what it wrote.
inline Run finishRun(QProcess &p) {
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The data folders come from the XDG variables of this process (a TempDataDirs sets them), or
// from `dirs` when given.
inline Run runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
                      const TempDataDirs *dirs = nullptr) {
    QProcess p;
    if (dirs) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dirs->cacheHome());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dirs->dataHome());
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    return finishRun(p);
}

} // namespace qv::test
