// Adding an account of another service without a camera, through the screen objects: the form
// and the pasted link refuse what a scan refuses and name the field; what they take is saved by
// the controller calls a scanned code goes to, and its codes match oathtool's. Migration links
// made with protoc, their skipped entries and reasons. Links from outside the app: the PIN comes
// first when one is set, then the confirmation, and only a "yes" adds.

#include "protoc_payload.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/accounts/add_external_account_screen.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/lock_state.h"
#include "utils/support/otp_generator.h"

#include <QProcess>
#include <QtTest>

using namespace qv;

namespace {

// Drives the add-account form, pasted links and links from outside the app, and checks both the
// refusals and what ends up stored. Text that a screen accepts goes to the hand-over callback,
// which init points at the handed list; the form and migration tests then pass that text to
// saveAsTheListDoes and read back the database and the secure storage. Outside links enter through
// receiveOutsideLink and surface as a ConfirmLinkDialog on the navigator's top route. The
// navigator, callback, PIN and lock state outlive a single test, so init and cleanup set them up
// and undo them around each one.
const QString secret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Computes the expected code with the external oathtool program, so the app's generator is not
// checked against itself. For SHA256, 8 digits, period 60 and time 59 the arguments are
// --totp=SHA256 -b -d 8 -s 60s -N @59 and the secret. The result is empty if the program does not
// finish within ten seconds.
QString oathtool(const QString &base32, const QString &algorithm, int digits, int period, qint64 at) {
    QProcess p;
    p.start(QStringLiteral("oathtool"),
            {QStringLiteral("--totp=") + algorithm, QStringLiteral("-b"), QStringLiteral("-d"),
             QString::number(digits), QStringLiteral("-s"), QString::number(period) + QLatin1Char('s'),
             QStringLiteral("-N"), QLatin1Char('@') + QString::number(at), base32});
    return p.waitForFinished(10000) ? QString::fromLatin1(p.readAllStandardOutput()).trimmed() : QString();
}

// Serves the checks after a save and also cleanup, which deletes whatever it returns.
QList<Account> storedAccounts() {
    return test::runTask(DatabaseProvider::db().getAccounts());
}

// The text saved as the accounts list saves a scanned one: by the same controller calls.
void saveAsTheListDoes(const QString &text) {
    AccountBloc bloc;
    // The classification picks the controller call, and scanned.value, not the raw text, is what
    // gets saved. QFAIL leaves only this helper, so a calling test carries on to its own checks.
    const ScannedText scanned = classifyScannedText(text);
    if (scanned.kind == ScannedText::Kind::ExternalAccount)
        test::runTask(bloc.registerExternalAccount(scanned.value));
    else if (scanned.kind == ScannedText::Kind::Import)
        test::runTask(bloc.importExternalAccounts(scanned.value));
    else
        QFAIL("the list would not save this text");
}

} // namespace

// One object serves all the tests and data rows, so its members keep their values from one to the
// next unless init or cleanup resets them. The dirs member comes first and is therefore built
// before the others and destroyed after them.
class TestAddExternalAccount : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    // Owned here, while Navigator::setInstance is given only the raw pointer; cleanup has to clear
    // that pointer before the object goes.
    std::unique_ptr<Navigator> navigator;
    // Texts passed to the hand-over callback, in order. An empty list is how the tests see that
    // nothing would be added.
    QStringList handed;

    // Needs a lock screen to be up already, and waits for it to finish loading before pressing
    // keys. The digits go in one by one with no confirming key after them, so the last digit has
    // to set off the check.
    void enterPin(const QString &pin) {
        PasswordScreen *lock = AutoLock::instance()->screen();
        QVERIFY(lock);
        QTRY_VERIFY(!lock->loading());
        for (const QChar digit : pin)
            lock->keyboardClicked(password_board::BtnTypes::NUMBER, QString(digit));
    }

    // Looks at the top route only, so a confirmation covered by another route counts as not shown.
    // Null also means that there is no route or that the top screen is of another type, which lets
    // the tests poll this while a dialog is on its way.
    ConfirmLinkDialog *shownConfirmation() const {
        Route *top = navigator->top();
        return top ? qobject_cast<ConfirmLinkDialog *>(top->screen()) : nullptr;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each row of a data-driven one, so
    // every row starts with a new navigator and an empty handed list.
    void init() {
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        // Gives outside links an ordinary page to appear over; the start-up PIN test replaces it
        // with a guarded one.
        navigator->open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
        handed.clear();
        setLinkHandOver([this](const QString &text) { handed << text; });
    }

    // Runs after each test or row, also when it failed, so a failed check cannot leave its
    // accounts, PIN or lock to the next one.
    void cleanup() {
        setLinkHandOver({});
        for (const Account &a : storedAccounts())
            test::runTask(DatabaseProvider::db().deleteAccount(a.accountId.value_or(QString())));
        // The PIN test writes this key. The other outside-link tests rely on no PIN being set, or
        // the app would lock before their confirmation.
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), std::nullopt));
        AutoLock::setInstance(nullptr);
        lock_state::setLocked(false);
        // Unregistered before it is destroyed, so the global instance never points at a deleted
        // navigator.
        Navigator::setInstance(nullptr);
        navigator.reset();
        test::spin();
    }

    // Each row: the form as typed, then either the field whose message shows (and its key) or
    // the account stored, whose code must be oathtool's for the canonical secret.
    void form_data() {
        // Values in a row must follow the order and types of these columns. A refused row fills
        // errorField and error and leaves parameters empty; an accepted row does the reverse.
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typedSecret");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("errorField");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("parameters");
        // The last column is algorithm:digits:period. The form test compares it with the stored
        // deviceId and also splits it to get oathtool's arguments.
        QTest::newRow("defaults") << "ACME"
                                  << "alice" << secret << "SHA1" << 6 << "30"
                                  << ""
                                  << ""
                                  << "SHA1:6:30";
        // Without its spaces and in capitals this is the canonical secret, which is what must be
        // stored. The missing issuer must come back as an empty string, not as an absent value.
        QTest::newRow("grouped lower-case secret, no issuer") << ""
                                                              << "bob@example.com"
                                                              << "jbsw y3dp ehpk 3pxp"
                                                              << "SHA256" << 8 << "60"
                                                              << ""
                                                              << ""
                                                              << "SHA256:8:60";
        // A colon separates issuer from name in an otpauth label, so these values survive the trip
        // through the handed-over text only if their own colons are escaped. The period is typed
        // with spaces around it and must be stored as 15.
        QTest::newRow("colon and at in issuer and name, 7 digits")
            << "A:B Corp"
            << "c@d:e" << secret << "SHA512" << 7 << " 15 "
            << ""
            << ""
            << "SHA512:7:15";
        // One of issuer and name is enough, and an empty period becomes 30, whereas a period of 0
        // is refused further down.
        QTest::newRow("empty period is the default") << "Only issuer"
                                                     << "" << secret << "SHA1" << 6 << ""
                                                     << ""
                                                     << ""
                                                     << "SHA1:6:30";
        // A secret of blanks counts as empty, not as invalid, and so gets its own message.
        QTest::newRow("no secret") << "ACME"
                                   << "alice"
                                   << "  "
                                   << "SHA1" << 6 << "30"
                                   << "secretError"
                                   << "main.add_text.secret_empty"
                                   << "";
        // The digit 1 is not in the Base32 alphabet, which has the letters A to Z and the digits 2
        // to 7.
        QTest::newRow("not Base32") << "ACME"
                                    << "alice"
                                    << "JBSW1Y3DP"
                                    << "SHA1" << 6 << "30"
                                    << "secretError"
                                    << "main.add_text.secret_invalid"
                                    << "";
        // Spaces between groups are dropped, as an earlier row shows, but other separators are
        // not.
        QTest::newRow("hyphens are not Base32") << "ACME"
                                                << "alice"
                                                << "JBSW-Y3DP"
                                                << "SHA1" << 6 << "30"
                                                << "secretError"
                                                << "main.add_text.secret_invalid"
                                                << "";
        // The issuer is a single space, so it has to be trimmed before the check that at least one
        // of the two is given.
        QTest::newRow("no issuer, no name") << " "
                                            << "" << secret << "SHA1" << 6 << "30"
                                            << "labelError"
                                            << "main.add_text.label_empty"
                                            << "";
        QTest::newRow("period 0") << "ACME"
                                  << "alice" << secret << "SHA1" << 6 << "0"
                                  << "periodError"
                                  << "main.add_text.period_invalid"
                                  << "";
        // One second more than the 86400 of a day.
        QTest::newRow("period past a day") << "ACME"
                                           << "alice" << secret << "SHA1" << 6 << "86401"
                                           << "periodError"
                                           << "main.add_text.period_invalid"
                                           << "";
        // The second character is a capital letter O, so reading only the leading 3 as the period
        // would be wrong.
        QTest::newRow("period not a number") << "ACME"
                                             << "alice" << secret << "SHA1" << 6 << "3O"
                                             << "periodError"
                                             << "main.add_text.period_invalid"
                                             << "";
        // None of the four error properties that the form test reads is for digits or algorithm,
        // so this refusal is expected under the period.
        QTest::newRow("digits not offered") << "ACME"
                                            << "alice" << secret << "SHA1" << 9 << "30"
                                            << "periodError"
                                            << "main.add_text.link_out_of_range"
                                            << "";
        // The form reports MD5 as out of range, while a pasted link with MD5 gets the unsupported
        // message instead.
        QTest::newRow("MD5 not offered") << "ACME"
                                         << "alice" << secret << "MD5" << 6 << "30"
                                         << "periodError"
                                         << "main.add_text.link_out_of_range"
                                         << "";
    }
    void form() {
        QFETCH(QString, issuer);
        QFETCH(QString, name);
        QFETCH(QString, typedSecret);
        QFETCH(QString, algorithm);
        QFETCH(int, digits);
        QFETCH(QString, period);
        QFETCH(QString, errorField);
        QFETCH(QString, error);
        QFETCH(QString, parameters);
        AddExternalAccountScreen screen;
        const bool taken = screen.submitForm(issuer, name, typedSecret, algorithm, digits, period);
        QCOMPARE(taken, errorField.isEmpty());
        // All four fields are compared, so a refusal must set its own message and leave the other
        // three empty, and an accepted form must show none.
        for (const char *field : {"secretError", "labelError", "periodError", "linkError"})
            QCOMPARE(screen.property(field).toString(),
                     errorField == QLatin1String(field) ? error : QString());
        // A refused form must not reach the list; the rest applies to accepted rows only.
        if (!taken) {
            QVERIFY(handed.isEmpty());
            return;
        }
        QCOMPARE(handed.size(), 1);
        saveAsTheListDoes(handed.first());
        const QList<Account> accounts = storedAccounts();
        QCOMPARE(accounts.size(), 1);
        const Account &account = accounts.first();
        // Issuer and name are stored trimmed but otherwise as typed, including any colons.
        QCOMPARE(account.scope, std::optional<QString>(issuer.trimmed()));
        QCOMPARE(account.identity, std::optional<QString>(name.trimmed()));
        QCOMPARE(account.deviceId, std::optional<QString>(parameters));
        // The secret is read from the secure storage, where the account id is its key. It must be
        // the canonical form however it was typed.
        const std::optional<QString> stored =
            test::runTask(SecureKeyValueStorage::instance().read(*account.accountId));
        QCOMPARE(stored, std::optional<QString>(secret));
        // Algorithm, digits and period are recovered from the stored account alone, so this also
        // shows that what was saved is enough to make codes later.
        const std::optional<OtpInputs> inputs = otpInputs(account.key, account.deviceId);
        QVERIFY(inputs);
        const QStringList parts = parameters.split(QLatin1Char(':'));
        // 59 is the last second of a step for each period used here: step 1 for 30 seconds, step 0
        // for 60 and step 3 for 15. Rounding up instead of down would give another code.
        for (const qint64 at : {qint64(59), qint64(1111111109), qint64(2000000000)}) {
            const QDateTime moment = QDateTime::fromSecsSinceEpoch(at);
            QCOMPARE(otpCodeAt(*inputs, *stored, moment).value_or(QString()),
                     oathtool(secret, parts[0], parts[1].toInt(), parts[2].toInt(), at));
        }
    }

    // A pasted link is read as a scanned one; a refused one says why next to the link field.
    void pastedLink_data() {
        // The handedOver column is the exact text the list must receive; it is empty for a refused
        // link.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("handedOver");
        const QString good = QStringLiteral("otpauth://totp/ACME:alice?secret=jbsw%20y3dp&issuer=ACME");
        // Blanks around the link are trimmed, but the link itself is handed over unchanged, with
        // the %20 still inside its secret.
        QTest::newRow("totp, spaced secret") << "  " + good + "\n"
                                             << "" << good;
        // Only the scheme is lowered; the label keeps its capitals, since it holds the issuer and
        // name shown to the user.
        QTest::newRow("scheme in capitals") << "OTPAUTH://totp/ACME:alice?secret=JBSWY3DP"
                                            << ""
                                            << "otpauth://totp/ACME:alice?secret=JBSWY3DP";
        QTest::newRow("empty") << "   "
                               << "main.add_text.link_empty"
                               << "";
        QTest::newRow("hotp") << "otpauth://hotp/ACME:alice?secret=JBSWY3DP&counter=1"
                              << "main.add_text.link_hotp"
                              << "";
        QTest::newRow("steam") << "otpauth://steam/Steam:alice?secret=JBSWY3DP&issuer=Steam"
                               << "main.add_text.link_steam"
                               << "";
        QTest::newRow("no secret") << "otpauth://totp/ACME:alice?issuer=ACME"
                                   << "main.add_text.secret_empty"
                                   << "";
        // None of 0, 1, 8 and 9 belongs to the Base32 alphabet.
        QTest::newRow("bad secret") << "otpauth://totp/ACME:alice?secret=01189"
                                    << "main.add_text.secret_invalid"
                                    << "";
        QTest::newRow("md5") << "otpauth://totp/ACME:alice?secret=JBSWY3DP&algorithm=MD5"
                             << "main.add_text.link_unsupported"
                             << "";
        QTest::newRow("digits 12") << "otpauth://totp/ACME:alice?secret=JBSWY3DP&digits=12"
                                   << "main.add_text.link_out_of_range"
                                   << "";
        QTest::newRow("web address") << "https://example.com/?data=x"
                                     << "main.add_text.link_unreadable"
                                     << "";
        // The start is a usable link, so it is the 5000 filler characters that get it refused.
        QTest::newRow("too long") << "otpauth://totp/A:b?secret=JBSWY3DP&x=" + QString(5000, QLatin1Char('a'))
                                  << "main.add_text.link_unreadable"
                                  << "";
        // The scheme is that of a migration link, but percent signs are not Base64, so no payload
        // can be read from it.
        QTest::newRow("migration, not a payload") << "otpauth-migration://offline?data=%%%"
                                                  << "main.add_text.link_unreadable"
                                                  << "";
    }
    void pastedLink() {
        QFETCH(QString, link);
        QFETCH(QString, error);
        QFETCH(QString, handedOver);
        AddExternalAccountScreen screen;
        // The return value, the message and the hand-over must agree: either true, no message and
        // one text, or false, a message and nothing handed over.
        QCOMPARE(screen.submitLink(link), error.isEmpty());
        QCOMPARE(screen.linkError(), error);
        QCOMPARE(handed, handedOver.isEmpty() ? QStringList() : QStringList{handedOver});
    }

    // A migration link written with raw padding, as some apps copy it: the usable entries are
    // taken, the MD5 one is named as skipped, and the list's import stores exactly the usable ones.
    void migrationLink() {
        // The first two entries share one ten-byte secret; ten bytes are 80 bits, or 16 Base32
        // characters, the length of the secret constant it is compared with at the end. The second
        // entry names no issuer, algorithm or digits, so defaults have to fill them in.
        const QString payload = test::foreignPayload(
            "otp_parameters { secret: \"Hello!\\336\\255\\276\\357\" name: \"ACME:alice\" issuer: \"ACME\" "
            "  algorithm: ALGORITHM_SHA1 digits: DIGIT_COUNT_SIX type: OTP_TYPE_TOTP }\n"
            "otp_parameters { secret: \"Hello!\\336\\255\\276\\357\" name: \"carol\" type: OTP_TYPE_TOTP }\n"
            "otp_parameters { secret: \"abcdefghij\" name: \"old\" issuer: \"X\" algorithm: ALGORITHM_MD5 "
            "  type: OTP_TYPE_TOTP }\n",
            false);
        // Makes sure the payload really holds a character that would normally be escaped in a
        // link; without one the test would pass without trying the raw form.
        QVERIFY(payload.contains(QLatin1Char('=')) || payload.contains(QLatin1Char('+')) ||
                payload.contains(QLatin1Char('/')));
        const LinkPreview preview =
            previewLink(QStringLiteral("otpauth-migration://offline?data=") + payload);
        QVERIFY(preview.isMigration);
        // Two entries with the same secret but different names both count; they are not merged as
        // duplicates.
        QCOMPARE(preview.accounts.size(), 2);
        QCOMPARE(preview.accounts[0].issuer, QStringLiteral("ACME"));
        QCOMPARE(preview.accounts[0].name, QStringLiteral("alice"));
        QCOMPARE(preview.skipped.size(), 1);
        QCOMPARE(preview.skipped[0].name, QStringLiteral("old"));
        QCOMPARE(refusalText(preview.skipped[0].reason), QStringLiteral("main.add_text.link_unsupported"));

        AddExternalAccountScreen screen;
        QVERIFY(screen.submitLink(QStringLiteral("otpauth-migration://offline?data=") + payload));
        QCOMPARE(handed.size(), 1);
        // The one equals sign left is the one after "data", so the text handed over no longer
        // carries the payload's padding in raw form.
        QCOMPARE(handed.first().count(QLatin1Char('=')), 1);
        saveAsTheListDoes(handed.first());
        QStringList names;
        for (const Account &a : storedAccounts())
            names << a.scope.value_or(QString()) + QLatin1Char('/') + a.identity.value_or(QString());
        // Sorted so that the check does not depend on the order in which the database returns
        // accounts.
        names.sort();
        // The entry without an issuer is stored with its name in both places, hence carol/carol.
        QCOMPARE(names, (QStringList{"ACME/alice", "carol/carol"}));
        // Either account may come first here, because both were imported with the same secret.
        const std::optional<QString> stored =
            test::runTask(SecureKeyValueStorage::instance().read(storedAccounts().first().accountId.value()));
        QCOMPARE(stored, std::optional<QString>(secret));
    }

    // Without a PIN: the confirmation lists what the link holds; cancel adds nothing, add hands
    // the link to the list. A link longer than a few KB never gets that far.
    void outsideLinkConfirmed() {
        const QString link = QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV&issuer=ACME");
        // The filler alone is as long as the limit, so the whole link is over it. The good link
        // follows at once, and the account check below would show A and b if the long one had
        // opened the dialog.
        receiveOutsideLink(QStringLiteral("otpauth://totp/A:b?secret=JBSWY3DP&x=") +
                           QString(maxLinkLength, QLatin1Char('a')));
        receiveOutsideLink(link);
        QTRY_VERIFY(shownConfirmation());
        ConfirmLinkDialog *dialog = shownConfirmation();
        QCOMPARE(dialog->accounts(), (QVariantList{QVariantMap{{"issuer", "ACME"}, {"name", "alice"}}}));
        QVERIFY(dialog->canAdd());
        dialog->cancel();
        // Leaves time for a late hand-over to show up, since an immediate check could pass too
        // early.
        test::spin(std::chrono::milliseconds(50));
        QVERIFY(handed.isEmpty());
        QVERIFY(!shownConfirmation());

        // A link that cannot be used still opens the dialog, which then gives the reason and
        // offers nothing to add.
        receiveOutsideLink(QStringLiteral("otpauth://hotp/ACME:bob?secret=JBSWY3DP&counter=3"));
        QTRY_VERIFY(shownConfirmation());
        QVERIFY(!shownConfirmation()->canAdd());
        QCOMPARE(shownConfirmation()->refusal(), QStringLiteral("main.add_text.link_hotp"));
        // Nothing to add: a "yes" that slips through still adds nothing.
        shownConfirmation()->confirm();
        test::spin(std::chrono::milliseconds(50));
        QVERIFY(handed.isEmpty());

        receiveOutsideLink(link);
        QTRY_VERIFY(shownConfirmation());
        shownConfirmation()->confirm();
        // The whole list is compared, so the one confirmed link must be the only hand-over of all
        // the rounds above.
        QTRY_COMPARE(handed, QStringList{link});
    }

    // With a PIN set, an open app locks first; no confirmation shows until the PIN is in.
    void outsideLinkAsksForThePinFirst() {
        // The PIN has to be stored before the link arrives, because it decides whether the app
        // locks first.
        test::runTask(
            SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), QStringLiteral("4826")));
        const QString link = QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV");
        receiveOutsideLink(link);
        QTRY_VERIFY(lock_state::locked());
        // Half a second in which a confirmation could wrongly appear while the app is locked.
        test::spin(std::chrono::milliseconds(500));
        QVERIFY(!shownConfirmation());
        // A wrong PIN must leave the app locked and the link waiting, not drop it: the right PIN
        // below still brings up its confirmation.
        enterPin(QStringLiteral("1111"));
        test::spin(std::chrono::milliseconds(500));
        QVERIFY(lock_state::locked());
        QVERIFY(!shownConfirmation());
        enterPin(QStringLiteral("4826"));
        QTRY_VERIFY(!lock_state::locked());
        QTRY_VERIFY(shownConfirmation());
        // The PIN only lets the confirmation appear; the link is handed over after this separate
        // yes.
        shownConfirmation()->confirm();
        QTRY_COMPARE(handed, QStringList{link});
    }

    // Behind the start-up PIN screen the link waits for that PIN, and is not asked for twice.
    void outsideLinkWaitsForTheStartUpPin() {
        // This test stores no PIN, so the guard on the route is what has to hold the link back.
        navigator->replaceAll(
            (new Route(QStringLiteral("PasswordScreen"), Route::Page))->guarding(Route::Guard::StartUpPin));
        receiveOutsideLink(QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV"));
        test::spin(std::chrono::milliseconds(500));
        QVERIFY(!shownConfirmation());
        // Stands for the PIN having been accepted: the guarded page is replaced by the list
        // without typing any digits.
        navigator->replaceAll(new Route(QStringLiteral("AccountListScreen"), Route::Page));
        QTRY_VERIFY(shownConfirmation());
        // The waiting link must not lock the app again once the start-up page is gone.
        QVERIFY(!lock_state::locked());
        shownConfirmation()->cancel();
        test::spin(std::chrono::milliseconds(50));
        QVERIFY(handed.isEmpty());
    }
};

QTEST_MAIN(TestAddExternalAccount)
#include "tst_add_external_account.moc"
