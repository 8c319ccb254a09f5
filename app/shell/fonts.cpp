/*
 * Registers the Roboto files with Qt and makes Roboto the default font of the application. It
 * needs a QGuiApplication, as the font database does.
 */
#include "shell/fonts.h"

#include "ui/theme/theme.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <dlfcn.h>

namespace qv {

namespace {

// The folder of the binary that holds this code: libquorvant-app.so when installed.
QString codeDirectory() {
    // dladdr looks up the library by the address of a function in it:
    // /opt/x/lib/libquorvant-app.so gives /opt/x/lib, so the fonts are sought in /opt/x/fonts. If
    // that fails, the folder of the executable is used.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&loadFonts), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

} // namespace

QStringList loadFonts() {
    static const char *files[] = {"Roboto-Regular.ttf",      "Roboto-Italic.ttf", "Roboto-Medium.ttf",
                                  "Roboto-MediumItalic.ttf", "Roboto-Bold.ttf",   "Roboto-BoldItalic.ttf",
                                  "Roboto-Black.ttf"};
    const QStringList dirs{QDir(codeDirectory()).absoluteFilePath(QStringLiteral("../fonts")),
                           QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF")};
    QStringList loaded;
    for (const char *file : files) {
        // Each file is looked for by itself: one that is missing from the first folder, or that Qt
        // rejects with -1, is tried in the second.
        for (const QString &dir : dirs) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(file));
            if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
                loaded << path;
                break;
            }
        }
    }
    if (loaded.isEmpty())
        qWarning("No Roboto font found: texts use the system's default face");
    // The title bars ask for their own face; Roboto's heavy weights stand in for it.
    QFont::insertSubstitution(QString::fromLatin1(Theme::titleFont), QStringLiteral("Roboto"));
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    return loaded;
}

} // namespace qv
