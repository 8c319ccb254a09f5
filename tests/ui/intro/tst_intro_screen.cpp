#include "task_runner.h"
#include "temp_dirs.h"

#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"
#include "ui/intro/intro_screen.h"
#include "ui/settings/password/password_screen.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qv;

namespace {

SecureKeyValueStorage &storage() {
    return SecureKeyValueStorage::instance();
}

} // namespace

// The start screen's routing without any view: what ends up on the navigator.
class TestIntroScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    std::unique_ptr<Navigator> navigator;

    // Puts a start screen alone on a fresh navigator, starts it and waits for its routing.
    QString start() {
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        auto *intro = new IntroScreen(new AccountBloc);
        QSignalSpy routed(intro, &IntroScreen::routed);
        navigator->open(
            (new Route(QStringLiteral("IntroScreen"), Route::Page, intro))->guarding(Route::Guard::StartUp));
        intro->build();
        intro->build(); // a second build does not route twice
        if (!routed.wait(5000))
            return QStringLiteral("<no routing>");
        test::spin(std::chrono::milliseconds(50));
        if (routed.count() != 1)
            return QStringLiteral("<routed %1 times>").arg(routed.count());
        return routed.first().first().toString();
    }

private Q_SLOTS:
    void routesByStoredPin_data() {
        QTest::addColumn<QVariant>("pin");
        QTest::addColumn<QString>("screen");
        QTest::newRow("no PIN") << QVariant() << "AccountListScreen";
        QTest::newRow("PIN") << QVariant(QStringLiteral("1234")) << "PasswordScreen";
        QTest::newRow("empty PIN text") << QVariant(QStringLiteral("")) << "PasswordScreen";
    }
    void routesByStoredPin() {
        QFETCH(QVariant, pin);
        QFETCH(QString, screen);
        std::optional<QString> stored;
        if (pin.isValid())
            stored = pin.toString();
        test::runTask(storage().write(QStringLiteral("userPassword"), stored));
        test::runTask(storage().write(QStringLiteral("ver"), QStringLiteral("1.3.0")));

        QCOMPARE(start(), screen);
        // Only the routed screen is left: the start page cannot be returned to.
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->top()->view(), screen);
        QVERIFY(!navigator->canPop());
        QObject *target = navigator->top()->screen();
        if (pin.isValid()) {
            // The start-up lock: cancel leaves the app, there is nothing to go back to.
            auto *lock = qobject_cast<PasswordScreen *>(target);
            QVERIFY(lock);
            QVERIFY(!lock->canGoBack());
        } else {
            auto *list = qobject_cast<AccountListScreen *>(target);
            QVERIFY(list);
            QVERIFY(!list->scannedText);
        }
        // The version is written anew at every start.
        QCOMPARE(test::runTask(storage().read(QStringLiteral("ver"))),
                 std::optional<QString>(QStringLiteral("1.4.1")));
    }

    void cleanup() {
        Navigator::setInstance(nullptr);
        navigator.reset();
    }
};

QTEST_GUILESS_MAIN(TestIntroScreen)
#include "tst_intro_screen.moc"
