#include "qr_scan.h"
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "ui/bloc/account_bloc.h"
#include "ui/settings/export_screen.h"
#include "ui/theme/theme.h"
#include "ui/utils/customer_params.h"
#include "utils/otpauth_migration/otpauth_migration.h"

#include <QProcess>
#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

// A migration link of `count` made-up accounts of `issuer`.
QString link(const QString &issuer, int count) {
    QList<MigrationEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("JBSWY3DPEHPK3PX%1").arg(QChar(u'A' + i)),
                        QStringLiteral("user%1").arg(i), issuer, QStringLiteral("SHA1"), 6, 30});
    return OtpAuthMigration().encode(entries);
}

#ifdef QV_CLI_PATH
struct CliRun {
    int status = -1;
    QStringList lines;
};

// quorvant-cli on the data folders below `root` (XDG layout), or on this process's own when
// `root` is empty.
CliRun cli(const QStringList &args, const QString &root = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!root.isEmpty()) {
        for (const char *var : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = root + QLatin1Char('/') + QString::fromLatin1(var).toLower();
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromLatin1(var), dir);
        }
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QV_CLI_PATH), args);
    CliRun run;
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// ID, label and code of every external account, without the seconds left.
QStringList codes(const CliRun &run) {
    QStringList rows;
    for (const QString &line : run.lines)
        rows << line.section(QLatin1Char('\t'), 0, 2);
    return rows;
}
#endif

QString textOf(QQuickItem *page, const char *name) {
    QQuickItem *item = test::findItem(page, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

} // namespace

// The export screen as shown: one code at a time, paging only with two or more, and codes that
// an independent scanner reads back as exactly the links.
class TestExportScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    std::optional<QCoro::Task<QVariant>> result;

    QQuickItem *open(const QStringList &records) {
        return ui.openAbove(QStringLiteral("BelowScreen"), ExportScreen::newRoute(records),
                            QStringLiteral("exportScreen"), result);
    }

    // What a scanner reads from the code on screen, with the page around it as its quiet zone.
    QString scanShownCode(QQuickItem *page) {
        QQuickItem *code = test::findItem(page, QStringLiteral("exportQr"));
        if (!code)
            return QStringLiteral("<no code>");
        test::spin(std::chrono::milliseconds(100));
        const QImage image = test::grab(ui.window()->contentItem());
        const QRectF rect = code->mapRectToScene(QRectF(0, 0, code->width(), code->height()));
        return test::zbarScan(image.copy(rect.toAlignedRect().adjusted(-20, -20, 20, 20)));
    }

private Q_SLOTS:
    void initTestCase() { test::runTask(CustomerParams::init()); }
    void init() { test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US"))); }
    void cleanup() {
        result.reset();
        ui.stop();
        test::runTask(CustomerParams::setTheme(std::nullopt));
    }

    void oneRecordHasNoPaging() {
        const QString record = link(QStringLiteral("ACME"), 3);
        QQuickItem *page = open({record});
        QVERIFY(page);
        QVERIFY(!test::findItem(page, QStringLiteral("exportPager"))->isVisible());
        QCOMPARE(textOf(page, "exportTitle"), QStringLiteral("Export accounts"));
        QCOMPARE(scanShownCode(page), record);
        // The title bar has no title, only its back arrow, which leaves without a result.
        QCOMPARE(textOf(page, "toolAppBarTitle"), QString());
        QVERIFY(UiHarness::tap(page, QStringLiteral("toolAppBarBack")));
        QVERIFY(!test::runTask(std::move(*result)).isValid());
        QCOMPARE(ui.navigator()->depth(), 1);
    }

    // The arrows page through the codes and do nothing at either end; each code reads back as
    // its link.
    void threeRecordsPage() {
        const QStringList records{link(QStringLiteral("One"), 1), link(QStringLiteral("Two"), 5),
                                  link(QStringLiteral("Three"), 2)};
        QQuickItem *page = open(records);
        QVERIFY(page);
        QVERIFY(test::findItem(page, QStringLiteral("exportPager"))->isVisible());
        auto *screen = qobject_cast<ExportScreen *>(page->property("screen").value<QObject *>());
        QCOMPARE(textOf(page, "exportPage"), QStringLiteral("Page 1/3"));

        QVERIFY(UiHarness::tap(page, QStringLiteral("exportBack")));
        QCOMPARE(screen->page(), 0);
        QCOMPARE(textOf(page, "exportPage"), QStringLiteral("Page 1/3"));
        QCOMPARE(scanShownCode(page), records[0]);
        for (int i = 1; i < 3; ++i) {
            QVERIFY(UiHarness::tap(page, QStringLiteral("exportForward")));
            QCOMPARE(textOf(page, "exportPage"), QStringLiteral("Page %1/3").arg(i + 1));
            QCOMPARE(scanShownCode(page), records[i]);
        }
        QVERIFY(UiHarness::tap(page, QStringLiteral("exportForward")));
        QCOMPARE(screen->page(), 2);
        QCOMPARE(textOf(page, "exportPage"), QStringLiteral("Page 3/3"));
        QVERIFY(UiHarness::tap(page, QStringLiteral("exportBack")));
        QCOMPARE(textOf(page, "exportPage"), QStringLiteral("Page 2/3"));
        QCOMPARE(scanShownCode(page), records[1]);
    }

#ifdef QV_CLI_PATH
    // The whole way to another device: the controller's export links, shown as codes, read by
    // a scanner, imported into an empty data folder, give the same accounts and the same codes.
    void exportedCodesImportElsewhere() {
        AccountBloc bloc;
        const char *params[] = {"", "&algorithm=SHA256&digits=8", "&algorithm=sha512&period=60", ""};
        for (int i = 0; i < 9; ++i)
            test::runTask(bloc.registerExternalAccount(
                QStringLiteral(
                    "otpauth://totp/"
                    "Example%20Service%201:someone.%2@example.com?secret=%3%4&issuer=Example%20Service%1")
                    .arg(i)
                    .arg(i)
                    .arg(QStringLiteral("JBSWY3DPEHPK3PXP").left(8 + i % 8) +
                         QStringLiteral("GEZDGNBVGY3TQOJQ"))
                    .arg(QString::fromLatin1(params[i % 4]))));
        const QStringList records = test::runTask(bloc.exportExternalAccounts());
        QVERIFY2(records.size() >= 2, "the accounts should need more than one link");

        QQuickItem *page = open(records);
        QVERIFY(page);
        QTemporaryDir other;
        for (int i = 0; i < records.size(); ++i) {
            if (i > 0)
                QVERIFY(UiHarness::tap(page, QStringLiteral("exportForward")));
            const QString scanned = scanShownCode(page);
            QCOMPARE(scanned, records[i]);
            QCOMPARE(cli({QStringLiteral("import"), scanned}, other.path()).status, 0);
        }

        const CliRun here = cli({QStringLiteral("list")});
        QCOMPARE(here.lines.size(), 9);
        QCOMPARE(cli({QStringLiteral("list")}, other.path()).lines, here.lines);
        // Codes of the same moment: a period boundary between the two runs shows as different
        // seconds left, and the pair is taken again.
        for (int attempt = 0;; ++attempt) {
            const CliRun a = cli({QStringLiteral("code")});
            const CliRun b = cli({QStringLiteral("code")}, other.path());
            QCOMPARE(a.lines.size(), 9);
            if (a.lines != b.lines && attempt < 3 && codes(a) != codes(b))
                continue;
            QCOMPARE(codes(b), codes(a));
            break;
        }
    }
#endif

    // Modules in the customer's icon colour, or the renderer's black without one; the page shows
    // through everywhere else.
    void codeColour_data() {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QColor>("modules");
        QTest::newRow("customer") << true << QColor(0xE6, 0x51, 0x00);
        QTest::newRow("no icon colour") << false << QColor(Qt::black);
    }
    void codeColour() {
        QFETCH(bool, customer);
        QFETCH(QColor, modules);
        // A customer without an icon colour has none; with one, its own.
        Json colors = {{"backgroundColor", 0xFFF3E0}};
        if (customer)
            colors["iconColor"] = 0xE65100;
        test::runTask(CustomerParams::setTheme(QStringLiteral("acme"), colors));
        const QString record = link(QStringLiteral("ACME"), 2);
        QQuickItem *page = open({record});
        QVERIFY(page);
        QQuickItem *code = test::findItem(page, QStringLiteral("exportQr"));
        QCOMPARE(code->width(), qMin(0.75 * page->width(), 0.66 * page->height()));
        QCOMPARE(scanShownCode(page), record);
        const QImage image = test::grab(ui.window()->contentItem());
        const QRect rect = code->mapRectToScene(QRectF(0, 0, code->width(), code->height())).toRect();
        QSet<QRgb> colours;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                colours.insert(image.pixel(x, y));
        QCOMPARE(colours, (QSet<QRgb>{modules.rgb(), QColor(0xFF, 0xF3, 0xE0).rgb()}));
    }
};

QTEST_MAIN(TestExportScreen)
#include "tst_export_screen.moc"
