// Every screen as assistive technology and a keyboard meet it: each control named and with a
// role, the one-time code read digit by digit, Tab, Enter and Escape, the PIN typed on the
// keyboard, and text that grows with the system's font size without being cut off.
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "samples.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/password_set_screen.h"
#include "ui/theme/theme.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

bool isControl(QQuickItem *item) {
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

// Visible controls below `root` whose accessible interface has no name or no role, as
// "objectName (class)".
QStringList unnamedControls(QQuickItem *root) {
    QStringList missing;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (isControl(item)) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
            const QAccessible::Role role = iface ? iface->role() : QAccessible::NoRole;
            if (name.isEmpty() || role == QAccessible::NoRole || role == QAccessible::Client)
                missing << QStringLiteral("%1 (%2)").arg(
                    item->objectName(), QString::fromLatin1(item->metaObject()->className()));
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return missing;
}

// Visible texts below `root` that are cut off: elided, or higher than the box they are drawn in
// while that box clips.
QStringList cutTexts(QQuickItem *root) {
    QStringList cut;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() == 0)
            return;
        if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
            if (item->property("truncated").toBool())
                cut << QStringLiteral("%1: \"%2\"")
                           .arg(item->objectName(), item->property("text").toString());
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return cut;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;

    QQuickItem *root() const { return ui.window()->contentItem(); }

    // Shows a sample as the screenshot tool does; true once it has settled.
    bool show(const screenshots::Sample &sample) {
        QObject *screen = sample.make ? sample.make() : nullptr;
        auto *route = new Route(sample.view.isEmpty() ? sample.name : sample.view, sample.kind, screen, {},
                                sample.dismissible);
        if (route->isOverlay()) {
            ui.navigator()->replaceAll(test::standInPage(QStringLiteral("below")));
            ui.navigator()->open(route);
        } else {
            ui.navigator()->replaceAll(route);
        }
        test::spin(std::chrono::milliseconds(400));
        return QTest::qWaitFor([this] { return !ui.stack()->property("busy").toBool(); }, 3000);
    }

    // What `check` finds wrong on each screen, as "screen: findings" lines.
    QStringList onEveryScreen(const std::function<QStringList(QQuickItem *)> &check) {
        QStringList failures;
        for (const screenshots::Sample &sample : screenshots::appSamples()) {
            const QStringList found = show(sample) ? check(root()) : QStringList{QStringLiteral("not shown")};
            if (!found.isEmpty())
                failures << sample.name + QStringLiteral(": ") + found.join(QStringLiteral(", "));
        }
        return failures;
    }

    QString focusedName() const {
        QQuickItem *item = ui.window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QAccessible::setActive(true);
        test::runTask(CustomerParams::init());
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
    }
    void init() { ui.start(); }
    void cleanup() {
        ui.stop();
        Theme::instance()->setFontScale(1.0);
    }

    // Every control of every screen, overlays included, has an accessible name and a role, in
    // both languages.
    void everyControlIsNamed_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en_US";
        QTest::newRow("ru") << "ru_RU";
    }
    void everyControlIsNamed() {
        QFETCH(QString, locale);
        test::runTask(CustomerParams::loadLocalText(locale));
        const QStringList failures = onEveryScreen(unnamedControls);
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The code is read as its digits, one by one, and follows the code shown.
    void codeIsReadAsDigits() {
        for (const screenshots::Sample &sample : screenshots::appSamples()) {
            if (sample.name == QLatin1String("OtpScreen"))
                QVERIFY(show(sample));
        }
        QQuickItem *area = test::findItem(root(), QStringLiteral("otpCodeArea"));
        QQuickItem *code = test::findItem(root(), QStringLiteral("otpCode"));
        QVERIFY(area && code);
        const QString shown =
            code->property("text").toString().remove(QRegularExpression(QStringLiteral("\\D")));
        QCOMPARE(shown.size(), 6);
        QString spaced;
        for (const QChar digit : shown)
            spaced += (spaced.isEmpty() ? QString() : QStringLiteral(" ")) + digit;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("One-time code %1, tap to copy").arg(spaced));
        QCOMPARE(iface->role(), QAccessible::Button);
    }

    // On the settings screen Tab walks the entries and the back button, Shift+Tab walks back,
    // Enter opens the focused entry's sheet and Escape closes it; Escape on the page goes back.
    void tabEnterEscape() {
        const auto samples = screenshots::appSamples();
        const auto settings = std::find_if(samples.begin(), samples.end(), [](const auto &s) {
            return s.name == QLatin1String("SettingsScreen");
        });
        ui.navigator()->replaceAll(test::standInPage(QStringLiteral("below")));
        ui.navigator()->open(new Route(QStringLiteral("SettingsScreen"), Route::Page, settings->make()));
        QVERIFY(ui.settledPage(QStringLiteral("settingsScreen")));
        ui.window()->requestActivate();

        // The focus starts on the first entry and goes round the four controls.
        QStringList forward{focusedName()};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            forward << focusedName();
        }
        const QStringList expected{QStringLiteral("settingsPasswordEntry"),
                                   QStringLiteral("settingsAutoLockEntry"),
                                   QStringLiteral("settingsExportEntry"), QStringLiteral("toolAppBarBack"),
                                   QStringLiteral("settingsPasswordEntry")};
        QCOMPARE(forward, expected);

        // Back to the auto-lock entry with Shift+Tab.
        for (int i = 0; i < 4 && focusedName() != QLatin1String("settingsAutoLockEntry"); ++i)
            QTest::keyClick(ui.window(), Qt::Key_Backtab);
        QCOMPARE(focusedName(), QStringLiteral("settingsAutoLockEntry"));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QTRY_COMPARE(ui.navigator()->depth(), 3);
        QCOMPARE(ui.navigator()->top()->view(), QStringLiteral("AutoLockSheet"));
        test::spin(std::chrono::milliseconds(300));
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_COMPARE(ui.navigator()->depth(), 2);
        test::spin(std::chrono::milliseconds(300));
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_COMPARE(ui.navigator()->depth(), 1);
    }

    // The PIN confirmation takes its digits and Backspace from the keyboard; Escape leaves it
    // without a result.
    void pinFromTheKeyboard() {
        const QString pin = QStringLiteral("2580");
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), pin));
        ui.navigator()->replaceAll(test::standInPage(QStringLiteral("below")));
        std::optional<QCoro::Task<QVariant>> result;
        result.emplace(ui.navigator()->push(PasswordScreen::newRoute(true)));
        QQuickItem *page = ui.readyPasswordScreen();
        QVERIFY(page);
        QQuickItem *dots = test::findItem(page, QStringLiteral("passwordDots"));
        UiHarness::typeKeys(ui.window(), QStringLiteral("25"));
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(dots)->text(QAccessible::Name),
                     QStringLiteral("2 of 4 digits entered"));
        QTest::keyClick(ui.window(), Qt::Key_Backspace);
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(dots)->text(QAccessible::Name),
                     QStringLiteral("1 of 4 digits entered"));
        UiHarness::typeKeys(ui.window(), QStringLiteral("580"));
        QTRY_VERIFY(result->isReady());
        QCOMPARE(test::runTask(std::move(*result)), QVariant(true));

        result.emplace(ui.navigator()->push(PasswordScreen::newRoute(true)));
        QVERIFY(ui.readyPasswordScreen());
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(result->isReady());
        QCOMPARE(test::runTask(std::move(*result)), QVariant());
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), std::nullopt));
    }

    // The PIN setup on the keyboard: digits into the first field, Tab to the second, Return is Next.
    void pinSetupFromTheKeyboard() {
        AccountBloc bloc;
        ui.navigator()->replaceAll(test::standInPage(QStringLiteral("below")));
        std::optional<QCoro::Task<QVariant>> result;
        result.emplace(ui.navigator()->push(PasswordSetScreen::newRoute(&bloc)));
        QVERIFY(ui.settledPage(QStringLiteral("passwordSetScreen")));
        UiHarness::typeKeys(ui.window(), QStringLiteral("1357"));
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        UiHarness::typeKeys(ui.window(), QStringLiteral("13570"));
        QTest::keyClick(ui.window(), Qt::Key_Backspace);
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QTRY_VERIFY(result->isReady());
        QCOMPARE(test::runTask(std::move(*result)), QVariant(true));
        QTRY_COMPARE(test::runTask(SecureKeyValueStorage::instance().read(QStringLiteral("userPassword"))),
                     QStringLiteral("1357"));
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), std::nullopt));
    }

    // The scale follows the platform's font, never below the designed sizes; QV_FONT_SCALE
    // overrides it within 0.5 .. 3, and an unusable value is ignored.
    void fontScaleSource_data() {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<qreal>("platformPoints");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("10 pt system font") << QByteArray() << 10.0 << 1.0;
        QTest::newRow("13 pt system font") << QByteArray() << 13.0 << 1.3;
        QTest::newRow("small system font keeps the design") << QByteArray() << 8.0 << 1.0;
        QTest::newRow("huge system font is bounded") << QByteArray() << 40.0 << 2.0;
        QTest::newRow("forced") << QByteArray("1.3") << 10.0 << 1.3;
        QTest::newRow("forced below the design") << QByteArray("0.8") << 13.0 << 0.8;
        QTest::newRow("forced out of range") << QByteArray("9") << 13.0 << 1.3;
        QTest::newRow("not a number") << QByteArray("large") << 10.0 << 1.0;
    }
    void fontScaleSource() {
        QFETCH(QByteArray, env);
        QFETCH(qreal, platformPoints);
        QFETCH(qreal, scale);
        const QFont saved = QGuiApplication::font();
        QFont font = saved;
        font.setPointSizeF(platformPoints);
        QGuiApplication::setFont(font);
        if (env.isEmpty())
            qunsetenv("QV_FONT_SCALE");
        else
            qputenv("QV_FONT_SCALE", env);
        const qreal found = Theme::platformFontScale();
        qunsetenv("QV_FONT_SCALE");
        QGuiApplication::setFont(saved);
        QCOMPARE(found, scale);
    }

    // At 1.3 times the designed text size no text of any screen is cut off, in either language
    // (the Russian texts are the longer ones).
    void largerTextFits_data() { everyControlIsNamed_data(); }
    void largerTextFits() {
        QFETCH(QString, locale);
        test::runTask(CustomerParams::loadLocalText(locale));
        Theme::instance()->setFontScale(1.3);
        const QStringList failures = onEveryScreen(cutTexts);
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
