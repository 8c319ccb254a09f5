/*
 * Checks that the texts the app looks up exist in both localisation files, and that C++ look-ups
 * are written in a form the check can see. Regular expressions pull literal keys out of the
 * sources and views under app/; these join a fixed list, and each key is then sought in the ru and
 * en JSON. Further tests compare the key sets of the two languages and report C++ calls of another
 * form. The sources are read as plain text, so a call inside a comment counts as well. A table of
 * small snippets tests the patterns themselves.
 */
#include "temp_dirs.h"

#include "assets/assets.h"
#include "utils/support/json_functions.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace qv;

namespace {

// Every key the screens, the notifications and the API client show, whether or not the code
// using it is written yet.
const QStringList kRequiredKeys = {
    "access_page.title",
    "access_page.back",
    "access_page.exit",
    "access_page.cancel",
    "main.my_accounts",
    "main.account.add_account_scan",
    "main.account.add_account_enter",
    "main.account.external_account",
    "main.account.broken_account_short",
    "main.account.invalid_account_short",
    "main.account.delete_account",
    "main.camera.add_account_title",
    "main.camera.add_account_copy",
    "main.account.add_account",
    "main.account.enter_key",
    "main.account.account_key_length",
    "main.cancel",
    "main.error",
    "main.otp.otp",
    "main.otp.otp_copied",
    "main.otp.rest",
    "main.access_requests.request",
    "main.access_requests.approved",
    "main.access_requests.declined",
    "main.account.broken_account",
    "main.account.invalid_account",
    "main.access_requests.dialog.allow",
    "main.access_requests.dialog.deny",
    "settings.title",
    "settings.password.remove_password",
    "settings.password.set_password",
    "settings.export.title",
    "settings.export.description",
    "settings.export.page",
    "settings.password.title",
    "settings.password.password_prompt",
    "settings.password.repeat_password_prompt",
    "settings.password.next_button",
    "settings.password.validation_length",
    "settings.password.validation_big",
    "settings.password.validation_match",
};

// The recognised call forms (see utils/support/tr.h): qv::tr("key") in C++, qsTr("key") in QML.
const QRegularExpression kCppCall(QStringLiteral("\\bqv::tr\\(\\s*\"([^\"\\\\]*)\"\\s*\\)"));
// The closing parenthesis must follow the literal, so qsTr("a" + b) or a call with a second
// argument yields no key. Neither does a key with a backslash in it.
const QRegularExpression kQmlCall(QStringLiteral("\\bqsTr\\(\\s*\"([^\"\\\\]*)\"\\s*\\)"));
// The start of a lookup with a literal key in any form. Anything but the recognised form would
// escape the key check, and an unqualified tr() inside a QObject is QObject::tr, which never sees
// our texts.
const QRegularExpression kCppAnyCall(
    QStringLiteral("(?<![\\w:.>])((?:\\w+::)?)tr\\(\\s*(?:QStringLiteral\\(|QLatin1String\\(|u?\")"));

QStringList keysIn(const QString &text, const QRegularExpression &pattern) {
    QStringList keys;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

// Works in two steps: the loose pattern finds every start of a literal look-up, and the strict one
// is then tried at that same place. What passes only the first is stray.
QStringList strayCallsIn(const QString &text) {
    QStringList found;
    for (auto it = kCppAnyCall.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // The match is anchored to this call. In qv::tr(QStringLiteral("p.q")) + qv::tr("a.b") a
        // free search would find the second call and let the first one pass.
        const bool recognised = m.captured(1) == QLatin1String("qv::") &&
                                kCppCall
                                    .match(text, m.capturedStart(), QRegularExpression::NormalMatch,
                                           QRegularExpression::AnchoredMatchOption)
                                    .hasMatch();
        // The report runs from the call to the end of its line, at most 80 characters, so it may
        // include code after the call.
        if (!recognised)
            found << text.mid(m.capturedStart()).section(QLatin1Char('\n'), 0, 0).left(80);
    }
    return found;
}

// Keeps the place next to the key, so that a failure can say where a missing text is used.
struct Usage {
    QString key;
    QString file;
};

// Key usages of every source and view under app/.
QList<Usage> usagesInApp() {
    QList<Usage> usages;
    const QString root = test::sourcePath(QStringLiteral("app"));
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        // The ending picks the pattern, since the two languages use different functions for the
        // look-up.
        const bool qml = path.endsWith(QLatin1String(".qml"));
        const QString rel = QDir(root).relativeFilePath(path);
        for (const QString &key : keysIn(text, qml ? kQmlCall : kCppCall))
            usages << Usage{key, rel};
    }
    return usages;
}

// Gives null for a file that cannot be opened and, with exceptions turned off in parse, a
// discarded value for malformed text. Neither is an object, so callers can test for both with
// is_object().
Json loadTexts(const QString &lang) {
    QFile f(assetFilePath(QStringLiteral("assets/localization/%1.json").arg(lang)));
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = f.readAll();
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// Every dotted path of `map` that ends in a text.
void collectKeys(const Json &map, const QString &prefix, QSet<QString> &out) {
    // The prefix carries its own dot: {"main": {"otp": {"rest": "x"}}} goes down with "main." and
    // "main.otp." and adds main.otp.rest.
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = prefix + toQString(it.key());
        // Whatever is not an object ends a path, numbers and arrays included; an empty object adds
        // nothing. That the value is a text is checked in bothLanguagesHaveEveryKey.
        if (it->is_object())
            collectKeys(*it, key + QLatin1Char('.'), out);
        else
            out.insert(key);
    }
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the ending runs once for each row.
class TestLocalizationKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recognisesTheCallForms_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("qml");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("stray");
        // The second call has spaces inside its parentheses, which the pattern allows.
        QTest::newRow("C++ qualified") << R"(x = qv::tr("main.my_accounts") + qv::tr( "a.b" );)" << false
                                       << QStringList{"main.my_accounts", "a.b"} << QStringList{};
        // Three ways to miss the form: no namespace, a wrapped literal and another class. Each
        // stands on its own line because a report runs to the end of the line, as the semicolons
        // in the expected texts show.
        QTest::newRow("C++ other forms are flagged")
            << "tr(\"main.cancel\");\nqv::tr(QStringLiteral(\"p.q\"));\nQObject::tr(\"m\")" << false
            << QStringList{}
            << QStringList{"tr(\"main.cancel\");", "qv::tr(QStringLiteral(\"p.q\"));", "QObject::tr(\"m\")"};
        QTest::newRow("C++ one stray call among good ones")
            << "qv::tr(\"a.b\") + tr(\"c.d\")" << false << QStringList{"a.b"} << QStringList{"tr(\"c.d\")"};
        // A key known only at run time cannot be checked here, so it is neither collected nor
        // reported. The connect call shows that QObject:: alone is not enough to be flagged.
        QTest::newRow("C++ computed keys are left alone")
            << "qv::tr(key); QObject::connect(a, b);" << false << QStringList{} << QStringList{};
        // Tr.tr is not qsTr, so its key must not be collected.
        QTest::newRow("QML") << R"(text: qsTr("settings.title"); other: Tr.tr("z"))" << true
                             << QStringList{"settings.title"} << QStringList{};
    }
    void recognisesTheCallForms() {
        QFETCH(QString, source);
        QFETCH(bool, qml);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, stray);
        QCOMPARE(keysIn(source, qml ? kQmlCall : kCppCall), keys);
        // strayCallsIn knows only the C++ forms, so the last column of a QML row is not compared.
        if (!qml)
            QCOMPARE(strayCallsIn(source), stray);
    }

    void bothLanguagesHaveEveryKey_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void bothLanguagesHaveEveryKey() {
        QFETCH(QString, lang);
        const Json texts = loadTexts(lang);
        // Stops here when the file is lost or malformed; going on would list every key as missing
        // and hide the cause.
        QVERIFY2(texts.is_object(), "the localisation file is missing or not a JSON object");

        QList<Usage> wanted;
        // Required keys have no source file, so a fixed note takes its place in the message.
        for (const QString &key : kRequiredKeys)
            wanted << Usage{key, QStringLiteral("(required key)")};
        wanted << usagesInApp();

        // Collects every missing key before failing, so one run shows them all.
        QStringList missing;
        for (const Usage &u : wanted) {
            // The path goes in as separate names: main.otp.rest becomes main, otp and rest.
            const auto value = getJsonValue(texts, u.key.split(QLatin1Char('.')));
            // Only a non-empty text under the exact path counts: tr() shows the key otherwise.
            const bool ok = value && value->is_string() && !value->get_ref<const std::string &>().empty() &&
                            !u.key.isEmpty();
            if (!ok)
                missing << QStringLiteral("%1 (%2)").arg(u.key, u.file);
        }
        // A key used twice in one file gives the same line twice and is shown once; uses in
        // different files stay apart.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(
                     QStringLiteral("missing in %1.json: %2").arg(lang, missing.join(QStringLiteral(", ")))));
    }

    // A text added to one language only would show its key in the other.
    void languagesHaveTheSameKeys() {
        // Compares the files with each other and not with the sources, so it also covers texts
        // that no code uses.
        QSet<QString> ru, en;
        collectKeys(loadTexts(QStringLiteral("ru")), QString(), ru);
        collectKeys(loadTexts(QStringLiteral("en")), QString(), en);
        // Each difference is listed on its own side: a key found only in ru appears in the first
        // part, and the second stays empty.
        QVERIFY2(ru == en, qPrintable(QStringLiteral("only in ru: %1; only in en: %2")
                                          .arg(QStringList((ru - en).values()).join(QStringLiteral(", ")),
                                               QStringList((en - ru).values()).join(QStringLiteral(", ")))));
    }

    void noLookupInAnotherForm() {
        const QString root = test::sourcePath(QStringLiteral("app"));
        QStringList found;
        // Views are left out because the pattern for stray calls describes C++ only.
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // Each report starts with the file's path relative to app/, since the call text alone
            // would not say where to look.
            for (const QString &call : strayCallsIn(QString::fromUtf8(f.readAll())))
                found << QDir(root).relativeFilePath(path) + QStringLiteral(": ") + call;
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("write text lookups as qv::tr(\"key\"): ") +
                                             found.join(QStringLiteral("; "))));
    }
};

// Runs with a QCoreApplication, so no display is needed. The class is declared in a .cpp file,
// which is why its moc output has to be included below.
QTEST_GUILESS_MAIN(TestLocalizationKeys)
#include "tst_localization_keys.moc"
