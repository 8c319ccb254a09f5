#pragma once

// Reads QR codes with zbarimg, a scanner that shares no code with ours.
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace qv::test {

// The text of the one QR code in `image` (laid on white where it is transparent), or
// "<unreadable>" when zbarimg finds none.
inline QString zbarScan(const QImage &image) {
    QTemporaryDir dir;
    QImage page(image.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, image);
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!page.save(path))
        return QStringLiteral("<not saved>");
    QProcess p;
    p.start(QStringLiteral("zbarimg"),
            {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), path});
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("<timed out>");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<unreadable>");
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace qv::test
