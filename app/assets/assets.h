#pragma once

#include <QString>
#include <QUrl>

namespace qv {

// Asset paths are written as the app's own relative paths ("assets/images/ru.png"); the files
// are compiled in as resources. These map such a path onto the resource.

// For QFile and friends: ":/assets/images/ru.png". Registers the resources on first use.
QString assetFilePath(const QString &assetPath);
// For QML and image sources: "qrc:/assets/images/ru.png".
QUrl assetUrl(const QString &assetPath);

} // namespace qv
