/*
 * Checks encodeQr() module by module against the qrencode tool, then renderQr() by scanning its
 * image and inspecting its pixels. Both encoders' results are turned into rows of 0 and 1 so that
 * they compare directly. The texts are generated links of fixed lengths, so each run sees the same
 * symbols.
 */
#include "qr_scan.h"

#include "ui/widgets/qr_code_widget.h"

#include <QProcess>
#include <QtTest>

using namespace qv;

namespace {

// Returns what the program wrote to standard output. With a status pointer it also reports the
// exit code, or -1 after an abnormal end.
QString run(const QString &program, const QStringList &args, int *status = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(15000)) {
        // kill() only requests the end; the second wait lets it happen before the status and
        // output are read.
        p.kill();
        p.waitForFinished();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The modules as the qrencode tool lays them out (8-bit mode, level L, no quiet zone).
QStringList referenceModules(const QString &text) {
    const QString ascii =
        run(QStringLiteral("qrencode"),
            {QStringLiteral("-8"), QStringLiteral("-l"), QStringLiteral("L"), QStringLiteral("-m"),
             QStringLiteral("0"), QStringLiteral("-t"), QStringLiteral("ASCII"), QStringLiteral("--"), text});
    QStringList rows;
    for (const QString &line : ascii.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString row;
        // The tool prints two characters for each module, so every second one is enough: "##  ##"
        // becomes "101". An all-light row consists of spaces, not nothing, and so survives
        // SkipEmptyParts.
        for (int i = 0; i + 1 < line.size(); i += 2)
            row += line.at(i) == QLatin1Char('#') ? QLatin1Char('1') : QLatin1Char('0');
        rows << row;
    }
    return rows;
}

QStringList modules(const QrMatrix &m) {
    QStringList rows;
    for (int y = 0; y < m.width; ++y) {
        QString row;
        for (int x = 0; x < m.width; ++x)
            row += m.at(x, y) ? QLatin1Char('1') : QLatin1Char('0');
        rows << row;
    }
    return rows;
}

// Pads the link prefix with filler to exactly n characters; an n below the prefix's 33 would cut
// the prefix itself. Steps of 7 through 68 characters reach each of them before repeating, since 7
// and 68 share no factor.
QString linkOfLength(int n) {
    QString link = QStringLiteral("otpauth-migration://offline?data=");
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%2B%2F");
    for (int i = 0; link.size() < n; ++i)
        link += alphabet.at((i * 7) % alphabet.size());
    return link.left(n);
}

} // namespace

// The export screen's QR codes: the same symbol the reference encoder makes for level L with the
// smallest version, drawn in one colour on nothing, readable by a scanner.
class TestQrCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesTheReferenceEncoder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::newRow("short") << "hello" << 1;
        QTest::newRow("one account link") << linkOfLength(120) << 6;
        QTest::newRow("longest export link") << linkOfLength(420) << 13;
        // Version 0 means that the size is not checked for this row; the modules still are.
        QTest::newRow("not ASCII") << QStringLiteral("otpauth://totp/Банк:иван?secret=JBFHX9CSUMMI2IFV") << 0;
    }
    void matchesTheReferenceEncoder() {
        QFETCH(QString, text);
        QFETCH(int, version);
        const QrMatrix m = encodeQr(text);
        QVERIFY(!m.isNull());
        QCOMPARE(modules(m), referenceModules(text));
        // A symbol of version v is 17 + 4v modules wide: 21 for version 1, 41 for 6 and 69 for 13.
        if (version > 0)
            QCOMPARE(m.width, 17 + 4 * version);
    }

    void tooLongForAnyVersion() {
        // The largest symbol holds 2953 bytes at level L, so 3000 cannot fit.
        QVERIFY(encodeQr(QString(3000, QLatin1Char('x'))).isNull());
        // The image still has the requested size but is left transparent, so a caller gets no null
        // image here.
        const QImage image = renderQr(QString(3000, QLatin1Char('x')), 100, 10, Qt::black);
        QCOMPARE(image.size(), QSize(100, 100));
        QCOMPARE(image.pixelColor(50, 50).alpha(), 0);
    }

    // Rendered at the sizes the screen uses: readable, in the one colour, the margin and the
    // light modules left transparent.
    void rendersReadably_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        QTest::newRow("phone width") << linkOfLength(420) << 292;
        QTest::newRow("small") << linkOfLength(120) << 180;
        QTest::newRow("large") << linkOfLength(300) << 611;
    }
    void rendersReadably() {
        QFETCH(QString, text);
        QFETCH(int, side);
        const QColor color(0xE6, 0x51, 0x00);
        const QImage image = renderQr(text, side, 10, color);
        QCOMPARE(test::zbarScan(image), text);
        QSet<QRgb> seen;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QColor c = image.pixelColor(x, y);
                // With side 180 and margin 10, only the coordinates 10 to 169 may be painted.
                const bool margin = x < 10 || y < 10 || x >= side - 10 || y >= side - 10;
                if (margin)
                    QVERIFY2(c.alpha() == 0,
                             qPrintable(QStringLiteral("margin pixel %1,%2 painted").arg(x).arg(y)));
                seen.insert(c.rgba());
            }
        // Exactly two values may occur, 0xFFE65100 and 0. A smoothed module edge would add a third
        // and fail here.
        QCOMPARE(seen, (QSet<QRgb>{color.rgba(), QColor(Qt::transparent).rgba()}));
        // The finder pattern's corner sits right at the margin.
        QCOMPARE(image.pixelColor(10, 10), color);
    }
};

QTEST_GUILESS_MAIN(TestQrCode)
#include "tst_qr_code.moc"
