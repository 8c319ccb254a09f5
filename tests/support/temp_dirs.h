#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qv::test {

// Points the standard locations (cache, data, config, runtime) at a fresh temporary folder
// for the lifetime of the object, so a test never reads or writes the user's own data.
class TempDataDirs {
public:
    TempDataDirs();
    ~TempDataDirs();
    QString root() const { return m_dir.path(); }
    QString cacheHome() const;
    QString dataHome() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
};

// Absolute path of a file in the source tree (tests read fixtures and assets from it).
QString sourcePath(const QString &relative);

} // namespace qv::test
