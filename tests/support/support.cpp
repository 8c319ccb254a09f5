/*
 * Gives tests a timed turn of the event loop, paths into the source tree, and XDG folders that
 * exist only while a TempDataDirs lives.
 */
#include "task_runner.h"
#include "temp_dirs.h"

#include <QDir>

namespace qv::test {

void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {
const char *const kVars[4] = {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
}

TempDataDirs::TempDataDirs() {
    for (int i = 0; i < 4; ++i) {
        m_saved[i] = qgetenv(kVars[i]);
        const QString sub = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(kVars[i]).toLower();
        QDir().mkpath(sub);
        // Owner-only access is what the XDG specification demands of the runtime folder.
        QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(kVars[i], sub.toLocal8Bit());
    }
}

TempDataDirs::~TempDataDirs() {
    for (int i = 0; i < 4; ++i) {
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing, so both states are restored exactly.
        if (m_saved[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], m_saved[i]);
    }
}

QString TempDataDirs::cacheHome() const {
    return m_dir.path() + QStringLiteral("/xdg_cache_home");
}
QString TempDataDirs::dataHome() const {
    return m_dir.path() + QStringLiteral("/xdg_data_home");
}

QString sourcePath(const QString &relative) {
    return QString::fromLocal8Bit(qgetenv("QV_SOURCE_DIR")) + QLatin1Char('/') + relative;
}

} // namespace qv::test
