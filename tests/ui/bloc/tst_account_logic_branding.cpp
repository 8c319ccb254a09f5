// The customer branding refresh against the stand-in service.

#include "standin_fixture.h"

#include "app_notifier.h"
#include "ui/bloc/account_bloc.h"
#include "utils/support/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <csignal>

#include <sys/resource.h>

using namespace qv;
using namespace qv::test;

namespace {

// A real picture, a different one for each time stamp: only pictures are kept as logos.
QByteArray logoFor(const std::string &timestamp) {
    QImage image(16, 8, QImage::Format_RGB32);
    // The colour comes from the hash of the stamp, and the OR sets the alpha byte to FF so that
    // the picture is opaque. The same stamp gives the same bytes on each call, which lets the
    // tests compare a logo with logoFor(stamp).
    image.fill(QRgb(qHash(QByteArray::fromStdString(timestamp))) | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is already open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

standin::Customization customization(const std::string &timestamp,
                                     std::optional<std::string> logoName = "logo.png") {
    standin::Customization c;
    c.timestamp = timestamp;
    c.logoName = std::move(logoName);
    // The icon colour has alpha 80 here, while brandingLifecycle expects FF112233 from it: the
    // colour is taken as opaque whatever alpha the service sends.
    c.colorTheme = standin::ColorTheme{.fontColor = 0x32454D, .iconColor = 0x80112233};
    // Set even when logoName is std::nullopt, so in that case it is the missing name, not missing
    // picture data, that keeps the logo from being fetched.
    c.logoPng = logoFor(timestamp).toStdString();
    return c;
}

// The trailing Z makes Qt read the stamp as UTC, so the result does not depend on the machine's
// time zone.
qint64 msOf(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// Sums over the three regions, so that a request sent to the wrong one is counted as well.
size_t callCount(StandInFixture &f, const char *endpoint) {
    size_t n = 0;
    for (const char *code : {"ru", "kz", "dev"})
        n += f.region(code).calls(endpoint).size();
    return n;
}

} // namespace

class TestAccountLogicBranding : public QObject {
    Q_OBJECT
    StandInFixture f;

private Q_SLOTS:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void brandingLifecycle();
    void noAccountsNoRequest();
    void scopeWhoseRegionEmptied();
    void failedLogoKeepsStoredBranding();
    void brandingAppliedOnlyOnceSaved();
    void overlappingRefreshes();
};

void TestAccountLogicBranding::brandingLifecycle() {
    f.seed("kz", {.scope = "acme"});
    auto &service = f.region("kz").service();
    service.setCustomization("acme", customization("2026-01-01T10:00:00Z"));
    // The spy lives through the whole test, so the sizes checked below are running totals (1, 1,
    // 2, 3, 4) and not counts per step. The same goes for the recorded logo calls.
    QSignalSpy redraws(&appNotifier(), &AppNotifier::valueChanged);
    AccountBloc bloc;

    // Found by asking without a scope in the region in use.
    runTask(bloc.updateCustomersSettings());
    QCOMPARE(CustomerParams::scope, QStringLiteral("acme"));
    QCOMPARE(CustomerParams::regionId, QStringLiteral("kz"));
    QCOMPARE(CustomerParams::date->toMSecsSinceEpoch(), msOf("2026-01-01T10:00:00Z"));
    QCOMPARE(CustomerParams::icon, QStringLiteral("logo.png"));
    QCOMPARE(CustomerParams::logo, logoFor("2026-01-01T10:00:00Z"));
    QCOMPARE(CustomerParams::iconColor, std::optional<QRgb>(0xFF112233));
    // The theme sent by the service names no background colour, and the field stays unset instead
    // of taking a default.
    QCOMPARE(CustomerParams::backgroundColor, std::nullopt);
    auto logos = f.region("kz").calls("logo");
    QCOMPARE(logos.size(), size_t(1));
    // The path ends in the scope and not in the logo's file name.
    QCOMPARE(QString::fromStdString(logos[0].target), QStringLiteral("/img/mobile/acme"));
    QCOMPARE(redraws.size(), 1);
    QVERIFY(!stored(QStringLiteral("customerparams")).value_or(QString()).isEmpty());

    // Unchanged: asked by scope, nothing fetched, nothing redrawn.
    runTask(bloc.updateCustomersSettings());
    const auto settings = f.region("kz").calls("settings");
    QVERIFY(QString::fromStdString(settings.back().target).endsWith(QStringLiteral("&scopeId=acme")));
    QCOMPARE(f.region("kz").calls("logo").size(), size_t(1));
    QCOMPARE(redraws.size(), 1);

    // Newer: the logo is fetched again from the scope's URL.
    service.setCustomization("acme", customization("2026-02-01T10:00:00Z", "other-name.png"));
    runTask(bloc.updateCustomersSettings());
    logos = f.region("kz").calls("logo");
    QCOMPARE(logos.size(), size_t(2));
    QCOMPARE(QString::fromStdString(logos[1].target), QStringLiteral("/img/mobile/acme"));
    QCOMPARE(CustomerParams::logo, logoFor("2026-02-01T10:00:00Z"));
    QCOMPARE(CustomerParams::date->toMSecsSinceEpoch(), msOf("2026-02-01T10:00:00Z"));
    QCOMPARE(redraws.size(), 2);
    // The file is read as well as the field, since the picture is kept both in memory and on disk
    // and the two must change together.
    QFile logoFile(CustomerParams::logoFilePath());
    QVERIFY(logoFile.open(QIODevice::ReadOnly));
    QCOMPARE(logoFile.readAll(), logoFor("2026-02-01T10:00:00Z"));

    // Newer without a logo: the logo goes.
    service.setCustomization("acme", customization("2026-03-01T10:00:00Z", std::nullopt));
    runTask(bloc.updateCustomersSettings());
    QCOMPARE(CustomerParams::logo, std::nullopt);
    QCOMPARE(CustomerParams::icon, std::nullopt);
    // Still two in total: a set without a logo name causes no logo request.
    QCOMPARE(f.region("kz").calls("logo").size(), size_t(2));
    QCOMPARE(redraws.size(), 3);

    // Removed: back to the built-in theme.
    service.setCustomization("acme", std::nullopt);
    runTask(bloc.updateCustomersSettings());
    QCOMPARE(CustomerParams::scope, std::nullopt);
    QCOMPARE(CustomerParams::iconColor, std::optional<QRgb>(CustomerParams::defaultIconColor));
    // An empty value is expected, not an absent key: std::nullopt would not compare equal to
    // QString().
    QCOMPARE(stored(QStringLiteral("customerparams")), QString());
    QCOMPARE(redraws.size(), 4);
}

void TestAccountLogicBranding::noAccountsNoRequest() {
    // With a device id present, the missing requests can only come from there being no accounts.
    store(QStringLiteral("deviceId"), QStringLiteral("some-device"));
    QSignalSpy redraws(&appNotifier(), &AppNotifier::valueChanged);
    AccountBloc bloc;
    runTask(bloc.updateCustomersSettings());
    QCOMPARE(callCount(f, "settings"), size_t(0));
    QCOMPARE(CustomerParams::scope, std::nullopt);
    QCOMPARE(redraws.size(), 0);
}

void TestAccountLogicBranding::scopeWhoseRegionEmptied() {
    // The stored customer lives in kz, where no account is left; ru has none with branding.
    runTask(CustomerParams::setTheme(QStringLiteral("gone"), std::nullopt,
                                     QDateTime::fromMSecsSinceEpoch(msOf("2025-01-01T00:00:00Z")),
                                     std::nullopt, QStringLiteral("kz")));
    f.seed("ru", {.scope = "plain"});
    // Created after setTheme, so that only what the refresh itself announces is counted.
    QSignalSpy redraws(&appNotifier(), &AppNotifier::valueChanged);
    AccountBloc bloc;
    runTask(bloc.updateCustomersSettings());
    // A region without accounts is not asked, even though the stored customer names it. The answer
    // from ru, which has no branding, is enough to drop the stored look, with one redraw.
    QCOMPARE(f.region("kz").calls("settings").size(), size_t(0));
    QCOMPARE(f.region("ru").calls("settings").size(), size_t(1));
    QCOMPARE(CustomerParams::scope, std::nullopt);
    QCOMPARE(redraws.size(), 1);
}

void TestAccountLogicBranding::failedLogoKeepsStoredBranding() {
    f.seed("ru", {.scope = "acme"});
    f.region("ru").service().setCustomization("acme", customization("2026-01-01T10:00:00Z"));
    AccountBloc bloc;
    runTask(bloc.updateCustomersSettings());
    const auto before = stored(QStringLiteral("customerparams"));

    // The stamp has to be newer: with an unchanged one the refresh would not ask for the logo and
    // the 404 would never be met.
    f.region("ru").service().setCustomization("acme", customization("2026-05-01T10:00:00Z"));
    f.region("ru").setFault("logo", standin::Fault{.status = 404, .body = "missing"});
    QSignalSpy redraws(&appNotifier(), &AppNotifier::valueChanged);
    // Nothing is caught here, so the refresh must end normally when the logo fails. A failed save
    // is different and throws StorageException, as brandingAppliedOnlyOnceSaved shows.
    runTask(bloc.updateCustomersSettings());
    // The logo shown stays the one saved with the stored set.
    QCOMPARE(CustomerParams::logo, logoFor("2026-01-01T10:00:00Z"));
    QCOMPARE(stored(QStringLiteral("customerparams")), before);
    // The date must stay old along with the logo: it is what makes the service's set still count
    // as newer at a later refresh.
    QCOMPARE(CustomerParams::date->toMSecsSinceEpoch(), msOf("2026-01-01T10:00:00Z"));
    QCOMPARE(redraws.size(), 0);
}

void TestAccountLogicBranding::brandingAppliedOnlyOnceSaved() {
    // A set that cannot be saved (the file size limit stands for a full disk) is not shown
    // either: shown, it would be lost at the next start, and the refresh, finding it applied,
    // would never try it again.
    f.seed("ru", {.scope = "acme"});
    f.region("ru").service().setCustomization("acme", customization("2026-01-01T10:00:00Z"));
    AccountBloc bloc;
    runTask(bloc.updateCustomersSettings());
    const auto before = stored(QStringLiteral("customerparams"));
    f.region("ru").service().setCustomization("acme", customization("2026-07-01T10:00:00Z"));
    QSignalSpy redraws(&appNotifier(), &AppNotifier::valueChanged);

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
    // code under test can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays as it was, since an unprivileged process
    // could not raise it again afterwards.
    struct rlimit small = saved;
    small.rlim_cur = 512; // the logo fits, the storage file does not
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The outcome is noted here and checked after the restore: a failing QVERIFY returns from the
    // function at once, which would leave the small limit in force for the tests that follow.
    bool threw = false;
    try {
        runTask(bloc.updateCustomersSettings());
    } catch (const StorageException &) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Put back after the limit, so that no write can raise the signal while its old handling
    // applies.
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(threw);
    QCOMPARE(stored(QStringLiteral("customerparams")), before);
    QCOMPARE(CustomerParams::date->toMSecsSinceEpoch(), msOf("2026-01-01T10:00:00Z"));
    QCOMPARE(CustomerParams::logo, logoFor("2026-01-01T10:00:00Z"));
    // The decoded image is checked apart from the bytes. One pixel is enough, because logoFor
    // fills the whole picture with one colour.
    QCOMPARE(CustomerParams::logoImage().pixel(0, 0),
             QImage::fromData(logoFor("2026-01-01T10:00:00Z")).pixel(0, 0));
    QCOMPARE(redraws.size(), 0);
    QFile logoFile(CustomerParams::logoFilePath());
    QVERIFY(logoFile.open(QIODevice::ReadOnly));
    // The new logo is small enough to be written under the limit, so this shows that the file,
    // too, holds the old picture after the storage failed.
    QCOMPARE(logoFile.readAll(), logoFor("2026-01-01T10:00:00Z"));
    // The same QFile is opened again below, and opening one that is still open fails.
    logoFile.close();

    // Space again: the next refresh takes the set.
    runTask(bloc.updateCustomersSettings());
    QCOMPARE(CustomerParams::date->toMSecsSinceEpoch(), msOf("2026-07-01T10:00:00Z"));
    QCOMPARE(CustomerParams::logo, logoFor("2026-07-01T10:00:00Z"));
    QVERIFY(stored(QStringLiteral("customerparams")) != before);
    QVERIFY(logoFile.open(QIODevice::ReadOnly));
    QCOMPARE(logoFile.readAll(), logoFor("2026-07-01T10:00:00Z"));
    // The spy has been counting since before the failed attempt, so the single redraw belongs to
    // the refresh that was saved.
    QCOMPARE(redraws.size(), 1);
}

void TestAccountLogicBranding::overlappingRefreshes() {
    // Two refreshes at once, one per controller: whichever stores last, the stored set and the
    // logo file belong together.
    f.seed("dev", {.scope = "acme"});
    f.region("dev").service().setCustomization("acme", customization("2026-01-01T10:00:00Z"));
    // Only one logo request is held back, for 100 ms, which gives the other refresh the chance to
    // overtake it.
    f.region("dev").setFault("logo", standin::Fault{.delay = std::chrono::milliseconds(100), .times = 1});
    AccountBloc first;
    AccountBloc second;
    // Both tasks exist before either is run to its end; waiting for the first before asking for
    // the second would leave no overlap to test.
    auto a = first.updateCustomersSettings();
    auto b = second.updateCustomersSettings();
    runTask(std::move(a));
    runTask(std::move(b));

    // The full qualification is needed: the variable's own name already hides the function
    // stored() inside its initializer.
    const Json stored = Json::parse(toStd(qv::test::stored(QStringLiteral("customerparams")).value()));
    QCOMPARE(stored["scope"], Json("acme"));
    QCOMPARE(stored["regionId"], Json("dev"));
    QCOMPARE(stored["icon"], Json("logo.png"));
    QFile logoFile(CustomerParams::logoFilePath());
    QVERIFY(logoFile.open(QIODevice::ReadOnly));
    // Both refreshes receive the same set, so the expected bytes do not depend on which of them
    // finishes last.
    QCOMPARE(logoFile.readAll(), logoFor("2026-01-01T10:00:00Z"));
    QCOMPARE(CustomerParams::logo, logoFor("2026-01-01T10:00:00Z"));
}

// QImage works without a GUI application, so the core application is enough even though pictures
// are encoded and decoded here.
QTEST_GUILESS_MAIN(TestAccountLogicBranding)
#include "tst_account_logic_branding.moc"
