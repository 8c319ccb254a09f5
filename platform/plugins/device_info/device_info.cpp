/*
 * Determines the system version and device model by trying several sources in turn, and caches the
 * pair for the process. readDeviceInfo() reads afresh and leaves the cache alone; registerWith()
 * overwrites it, while info() fills it only when empty.
 */
#include "platform/plugins/device_info/device_info.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <optional>

namespace qv::deviceinfo {

namespace {

// Files under /proc and /sys report a size of 0 or 4096; read what is there, capped.
QString readSmallFile(const QString &path) {
    // A missing file and an empty one both give an empty text, so the caller simply moves on to
    // the next source.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.read(4096);
    // Device-tree strings end in NUL.
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data).simplified();
}

QString unquote(QString value) {
    value = value.trimmed();
    // Only a matching pair is removed; the size check keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.replace(QLatin1String("\\\""), QLatin1String("\""));
    return value.trimmed();
}

QString osReleaseValue(const QString &root, const QString &key) {
    for (const char *file : {"etc/os-release", "usr/lib/os-release"}) {
        QFile f(QDir(root).filePath(QString::fromLatin1(file)));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
            // The "=" is part of the comparison, so VERSION does not match a VERSION_ID line.
            if (line.startsWith(key + QLatin1Char('=')))
                return unquote(line.mid(key.size() + 1));
        }
        // The first file that opens decides: when it lacks the key, the second is not consulted.
        return {};
    }
    return {};
}

// Placeholders some firmware puts where a product name belongs.
bool meaningful(const QString &name) {
    static const QStringList junk{QStringLiteral("To Be Filled By O.E.M."),
                                  QStringLiteral("System Product Name"), QStringLiteral("Default string"),
                                  QStringLiteral("None")};
    return !name.isEmpty() && !junk.contains(name, Qt::CaseInsensitive);
}

// The optional tells "not read yet" from a result that was read.
std::optional<DeviceInfo> &cached() {
    static std::optional<DeviceInfo> value;
    return value;
}

} // namespace

DeviceInfo readDeviceInfo(const QString &root) {
    const QDir dir(root);
    DeviceInfo d;
    d.platformVersion = osReleaseValue(root, QStringLiteral("VERSION_ID"));
    if (d.platformVersion.isEmpty())
        d.platformVersion = osReleaseValue(root, QStringLiteral("VERSION"));
    // Qt describes the running system, so it is asked only for the real root; a test folder gets
    // "unknown" and not the host's version.
    if (d.platformVersion.isEmpty() && root == QLatin1String("/"))
        d.platformVersion = QSysInfo::productVersion();
    if (d.platformVersion.isEmpty() || d.platformVersion == QLatin1String("unknown"))
        d.platformVersion = QStringLiteral("unknown");

    for (const char *file : {"proc/device-tree/model", "sys/firmware/devicetree/base/model",
                             "sys/devices/virtual/dmi/id/product_name"}) {
        const QString name = readSmallFile(dir.filePath(QString::fromLatin1(file)));
        // The first usable name wins. A firmware name such as "Default string" is passed over and
        // leaves deviceName empty for the fallbacks below.
        if (meaningful(name)) {
            d.deviceName = name;
            break;
        }
    }
    if (d.deviceName.isEmpty() && root == QLatin1String("/"))
        d.deviceName = QSysInfo::prettyProductName();
    if (d.deviceName.isEmpty())
        d.deviceName = QStringLiteral("unknown");
    return d;
}

void registerWith() {
    cached() = readDeviceInfo();
}

DeviceInfo info() {
    if (!cached())
        cached() = readDeviceInfo();
    return *cached();
}

} // namespace qv::deviceinfo
