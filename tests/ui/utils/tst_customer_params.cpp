/*
 * Checks how the customer's branding and the app's texts are held in memory, in the storage and in
 * the logo file, and how a start brings them back. CustomerParams keeps its state in static
 * members, so the tests set and read these directly and compare them with the JSON text under one
 * storage key and with the bytes of the logo file: setTheme() writes both, CustomerParams::init()
 * restores from them. The later tests follow the texts from loadLocalText() to qv::tr() and the Qt
 * translator. All this state is shared by the whole process, so the init() slot resets it before
 * each test and data row.
 */
#include "filled_png.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/errors.h"
#include "utils/support/tr.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace qv;
using test::runTask;

// Lets QTest keep optional colours in data columns, which hold their values as QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QRgb>)

namespace QTest {
// QCOMPARE prints colours through this when a check fails: 0xFF4082BC appears as "ff4082bc", an
// empty optional as "none". QTest frees the result with delete[], hence qstrdup(); the temporary
// QByteArray lives until the copy is made.
template <> char *toString(const std::optional<QRgb> &color) {
    return qstrdup(color ? QByteArray::number(*color, 16).constData() : "none");
}
} // namespace QTest

namespace {

// The one entry that holds all parameters as a JSON object. An empty text under it stands for "no
// customer" and is not the same as a missing entry.
const QString kParamsKey = QStringLiteral("customerparams");

std::optional<QString> stored(const QString &key) {
    return runTask(SecureKeyValueStorage::instance().read(key));
}
void store(const QString &key, std::optional<QString> value) {
    runTask(SecureKeyValueStorage::instance().write(key, std::move(value)));
}

// The marker differs from any picture a test expects, so a missing file cannot pass for an empty
// one.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A real logo: the parameters keep only pictures they can decode.
QByteArray smallPng(QRgb color) {
    // One colour all over, so a single pixel is enough to tell which picture was decoded.
    return test::filledPng(color, 8, 4);
}

// Creates the folder first, since QFile does not. The bytes are flushed when f is closed at the
// end of the function, so a start that follows reads the whole file.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestCustomerParams : public QObject {
    Q_OBJECT
    // Before the storage's first use: it settles on its folder then.
    std::unique_ptr<test::TempDataDirs> m_dirs;

private Q_SLOTS:
    // One set of folders serves the whole run, which is why init() has to clear entries and file
    // one by one.
    void initTestCase() { m_dirs = std::make_unique<test::TempDataDirs>(); }

    void init() {
        store(kParamsKey, std::nullopt);
        store(QStringLiteral("lang"), std::nullopt);
        QFile::remove(CustomerParams::logoFilePath());
        // Clears the customer in memory, but also stores the empty text under kParamsKey again, so
        // after init() that entry exists.
        runTask(CustomerParams::setTheme(std::nullopt));
        // Replacing the texts by hand also makes the next loadLocalText() a real load. Otherwise
        // Russian left by the test before could count as loaded already.
        setLocalText(Json::object());
        CustomerParams::lang.reset();
    }

    void firstStart() {
        QCOMPARE(qv::tr("main.my_accounts"), QStringLiteral("main.my_accounts")); // nothing loaded yet
        // A true first start has no entry at all, whereas init() has just left an empty text
        // there.
        store(kParamsKey, std::nullopt);

        runTask(CustomerParams::init());

        // The start creates the entry with the empty text: the default colours below exist in
        // memory only and are not saved without a customer.
        QCOMPARE(stored(kParamsKey), std::optional<QString>(QString()));
        QCOMPARE(CustomerParams::getJson(), QString());
        QCOMPARE(CustomerParams::backgroundColor, std::optional<QRgb>(0xFFF0F4F7));
        QCOMPARE(CustomerParams::iconColor, std::optional<QRgb>(0xFF4082BC));
        QVERIFY(!CustomerParams::fontColor && !CustomerParams::cardColor);
        QVERIFY(!CustomerParams::scope && !CustomerParams::regionId && !CustomerParams::date);
        QVERIFY(!CustomerParams::logo && !CustomerParams::icon);
        QVERIFY(!QFile::exists(CustomerParams::logoFilePath()));
        // Russian until the device language is loaded.
        QCOMPARE(CustomerParams::lang, std::optional<QString>(QStringLiteral("ru")));
        // Russian is stored here because no language was stored before;
        // restartSavesNothingUnchanged() covers the case where one was.
        QCOMPARE(stored(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("ru")));
        QCOMPARE(qv::tr("main.my_accounts"), QStringLiteral("Мои аккаунты"));
    }

    void storedFormIsExactAndSurvivesRestart() {
        const QByteArray logoBytes = smallPng(0xFF102030);
        // The bytes have to be in place before setTheme(): given a logo name, it keeps and saves
        // what it finds here.
        CustomerParams::logo = logoBytes;
        // The first colour lacks its alpha: 1122867 is 0x112233 and is stored as 0xFF112233, which
        // is 4279312947. The second, 0xFF42454D, has it already and stays as it is. iconColor is
        // absent and gets stored as null.
        const Json colors =
            Json::parse(R"({"backgroundColor":1122867,"fontColor":4282533197,"cardColor":null})");
        runTask(CustomerParams::setTheme(QStringLiteral("scope-ü"), colors,
                                         QDateTime::fromMSecsSinceEpoch(1700000000123),
                                         QStringLiteral("logo.png"), QStringLiteral("kz")));

        // Compared as text, so the order of the members, the written-out nulls, the unescaped "ü"
        // and the milliseconds of the date are all part of the stored form.
        const QString expected = QStringLiteral(R"({"backgroundColor":4279312947,"fontColor":4282533197,)"
                                                R"("cardColor":null,"iconColor":null,"icon":"logo.png",)"
                                                R"("scope":"scope-ü","regionId":"kz","date":1700000000123})");
        QCOMPARE(CustomerParams::getJson(), expected);
        QCOMPARE(stored(kParamsKey), std::optional<QString>(expected));
        // The logo lives beside the storage file.
        QCOMPARE(QFileInfo(CustomerParams::logoFilePath()).absolutePath(),
                 SecureKeyValueStorage::instance().directory());
        QCOMPARE(fileBytes(CustomerParams::logoFilePath()), logoBytes);

        // Next start: everything comes back from the storage and the logo file.
        CustomerParams::logo.reset();
        // Memory is spoilt on purpose, so that the values checked below can only come from storage
        // and file. The stray iconColor must end up as none, because the stored form says null.
        CustomerParams::scope.reset();
        CustomerParams::iconColor = 1;
        runTask(CustomerParams::init());
        QCOMPARE(CustomerParams::scope, std::optional<QString>(QStringLiteral("scope-ü")));
        QCOMPARE(CustomerParams::regionId, std::optional<QString>(QStringLiteral("kz")));
        QCOMPARE(CustomerParams::date->toMSecsSinceEpoch(), qint64(1700000000123));
        QCOMPARE(CustomerParams::date->timeSpec(), Qt::LocalTime);
        QCOMPARE(CustomerParams::backgroundColor, std::optional<QRgb>(0xFF112233));
        QCOMPARE(CustomerParams::fontColor, std::optional<QRgb>(0xFF42454D));
        QCOMPARE(CustomerParams::cardColor, std::optional<QRgb>());
        QCOMPARE(CustomerParams::iconColor, std::optional<QRgb>()); // no fall-back to the default
        QCOMPARE(CustomerParams::icon, std::optional<QString>(QStringLiteral("logo.png")));
        QCOMPARE(CustomerParams::logo, std::optional<QByteArray>(logoBytes));
        QCOMPARE(stored(kParamsKey), std::optional<QString>(expected));
    }

    // A start restores and stores again only what changed: the device's language, stored right
    // after, is not first overwritten by Russian, and the logo file is not written again.
    void restartSavesNothingUnchanged() {
        const QByteArray logoBytes = smallPng(0xFF405060);
        CustomerParams::logo = logoBytes;
        runTask(CustomerParams::setTheme(QStringLiteral("scope"), std::nullopt,
                                         QDateTime::fromMSecsSinceEpoch(1), QStringLiteral("logo.png")));
        store(QStringLiteral("lang"), QStringLiteral("en"));
        const QString storageFile =
            SecureKeyValueStorage::instance().directory() + QStringLiteral("/.quorvant_storage.json");
        // A save puts a new file in place of the old one, so an unchanged inode proves that
        // nothing was saved. Comparing contents could not show this, as a needless save would
        // write the same bytes.
        const auto inode = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        // Taken after the setup's own writes, so only what the start does can change them.
        const auto storageBefore = inode(storageFile), logoBefore = inode(CustomerParams::logoFilePath());

        runTask(CustomerParams::init());

        QCOMPARE(CustomerParams::lang, std::optional<QString>(QStringLiteral("ru"))); // the start texts
        QCOMPARE(qv::tr("main.my_accounts"), QStringLiteral("Мои аккаунты"));
        // Memory and storage differ here: the start loads the Russian texts but leaves the stored
        // "en" alone.
        QCOMPARE(stored(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(CustomerParams::logo, std::optional<QByteArray>(logoBytes));
        // Every save replaces the file by a new one.
        QCOMPARE(inode(storageFile), storageBefore);
        QCOMPARE(inode(CustomerParams::logoFilePath()), logoBefore);
    }

    // Each row gives the stored text, whether a logo file exists, the exact text after the start
    // and whether the logo survives. A start writes its cleaned-up form back, so the expected text
    // always has the full set of members in fixed order, or is empty when there is no customer.
    void restoreEdgeCases_data() {
        QTest::addColumn<QString>("storedForm");
        QTest::addColumn<bool>("logoFile");
        QTest::addColumn<QString>("after"); // the stored form after the start
        QTest::addColumn<bool>("logoKept");

        // The icon colour is 0xFF4082BC, alpha included, so this part leaves a start as it came in
        // and a row can differ only in what follows it.
        const QString head = QStringLiteral(R"({"backgroundColor":null,"fontColor":null,"cardColor":null,)"
                                            R"("iconColor":4282417852,)");
        // setTheme() without a date stores null, so this form does occur. The start turns it into
        // 0, which keeps the rule that a restored customer has a valid date.
        QTest::newRow("date null gives 1970")
            << head + R"("icon":null,"scope":"s","regionId":"ru","date":null})" << false
            << head + R"("icon":null,"scope":"s","regionId":"ru","date":0})" << false;
        // Name and picture belong together: once the file is gone, the name goes too, while the
        // customer stays.
        QTest::newRow("logo file deleted drops the icon")
            << head + R"("icon":"l.png","scope":"s","regionId":"dev","date":5})" << false
            << head + R"("icon":null,"scope":"s","regionId":"dev","date":5})" << false;
        QTest::newRow("logo file present")
            << head + R"("icon":"l.png","scope":"s","regionId":"dev","date":5})" << true
            << head + R"("icon":"l.png","scope":"s","regionId":"dev","date":5})" << true;
        // A logo an earlier version stored without decoding it: dropped once, file and name.
        QTest::newRow("logo file no picture")
            << head + R"("icon":"l.svg","scope":"s","regionId":"dev","date":5})" << true
            << head + R"("icon":null,"scope":"s","regionId":"dev","date":5})" << false;
        QTest::newRow("no region gives ru")
            << head + R"("icon":null,"scope":"s","date":5})" << false
            << head + R"("icon":null,"scope":"s","regionId":"ru","date":5})" << false;
        // Member names match whatever their case, unknown members are dropped and the order is
        // restored. 16711680 is 0xFF0000 and comes back with alpha as 0xFFFF0000, which is
        // 4294901760.
        QTest::newRow("foreign member order and spelling")
            << R"({"date":7,"scope":"s","regionId":"kz","ICONCOLOR":16711680,"junk":[1]})" << false
            << R"({"backgroundColor":null,"fontColor":null,"cardColor":null,"iconColor":4294901760,)"
               R"("icon":null,"scope":"s","regionId":"kz","date":7})"
            << false;
        // Without a scope there is no customer: the other members are discarded and the logo is
        // not loaded, although its file is there.
        QTest::newRow("no scope") << head + R"("icon":null,"scope":null,"date":5})" << true << "" << false;
        QTest::newRow("empty text") << "" << false << "" << false;
        // A damaged stored form must not stop every later start.
        QTest::newRow("not JSON") << "{\"scope\":" << false << "" << false;
        // Valid JSON of the wrong kind is treated like text that does not parse.
        QTest::newRow("not an object") << "[\"s\"]" << false << "" << false;
    }
    void restoreEdgeCases() {
        QFETCH(QString, storedForm);
        QFETCH(bool, logoFile);
        QFETCH(QString, after);
        QFETCH(bool, logoKept);
        store(kParamsKey, storedForm);
        // The content follows the name in the stored form: the row with ".svg" gets bytes that are
        // not accepted as a picture, the others a real PNG. It is written only where the row asks
        // for a file.
        const QByteArray logoBytes = storedForm.contains(QLatin1String(".svg"))
                                         ? QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
                                         : smallPng(0xFF00FF00);
        if (logoFile)
            writeFile(CustomerParams::logoFilePath(), logoBytes);

        runTask(CustomerParams::init());

        QCOMPARE(stored(kParamsKey), std::optional<QString>(after));
        QCOMPARE(CustomerParams::getJson(), after);
        // Bytes, name and decoded picture have to agree; none of them may survive without the
        // others.
        QCOMPARE(bool(CustomerParams::logo), logoKept);
        QCOMPARE(bool(CustomerParams::icon), logoKept);
        QCOMPARE(CustomerParams::logoImage().isNull(), !logoKept);
        // Where the logo is dropped, its file has to be gone as well. This is checked only while
        // there is a customer.
        if (logoKept)
            QCOMPARE(*CustomerParams::logo, logoBytes);
        else if (CustomerParams::scope)
            QVERIFY(!QFile::exists(CustomerParams::logoFilePath()));
        if (CustomerParams::scope)
            QVERIFY(CustomerParams::date && CustomerParams::date->isValid());
    }

    void setColors_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<std::optional<QRgb>>("background");
        QTest::addColumn<std::optional<QRgb>>("font");
        QTest::addColumn<std::optional<QRgb>>("card");
        QTest::addColumn<std::optional<QRgb>>("icon");
        using C = std::optional<QRgb>;
        // Colours without alpha become opaque: 15791351 is 0xF0F4F7 and gives 0xFFF0F4F7. Zero is
        // a colour too, opaque black, and not "none".
        QTest::newRow("alpha added")
            << R"({"backgroundColor":15791351,"fontColor":3294541,"cardColor":0,"iconColor":4227772})"
            << C(0xFFF0F4F7) << C(0xFF32454D) << C(0xFF000000) << C(0xFF4082BC);
        // 305284429 is 0x1232454D; its alpha 0x12 is replaced by 0xFF, so a customer colour is
        // never translucent.
        QTest::newRow("other alpha replaced") << R"({"fontColor":305284429,"iconColor":4282417852})" << C()
                                              << C(0xFF32454D) << C() << C(0xFF4082BC);
        QTest::newRow("null and absent are none") << R"({"fontColor":null})" << C() << C() << C() << C();
        // Nothing is converted: even a string that spells a usable number gives no colour.
        QTest::newRow("not integers are none")
            << R"({"backgroundColor":"4282417852","fontColor":1.5,"cardColor":true,"iconColor":[1]})" << C()
            << C() << C() << C();
        // Only the low 24 bits count. They are all set both in -1 and in 18446744073709551615, the
        // largest unsigned 64-bit number, so both give opaque white.
        QTest::newRow("negative and oversized") << R"({"fontColor":-1,"cardColor":18446744073709551615})"
                                                << C() << C(0xFFFFFFFF) << C(0xFFFFFFFF) << C();
        QTest::newRow("service spelling")
            << R"({"FontColor":3294541,"ICONCOLOR":4227772})" << C() << C(0xFF32454D) << C() << C(0xFF4082BC);
    }
    void setColors() {
        QFETCH(QString, map);
        CustomerParams::setColors(Json::parse(map.toStdString()));
        // QTEST compares the value with the column of that name in the current row.
        QTEST(CustomerParams::backgroundColor, "background");
        QTEST(CustomerParams::fontColor, "font");
        QTEST(CustomerParams::cardColor, "card");
        QTEST(CustomerParams::iconColor, "icon");
    }

    void setThemeRules() {
        // A customer without colours, region or logo name.
        CustomerParams::logo = QByteArray("old logo");
        // No logo name is passed, so the bytes set just before must be dropped as well.
        runTask(CustomerParams::setTheme(QString(), std::nullopt, QDateTime::fromMSecsSinceEpoch(0)));
        QCOMPARE(CustomerParams::scope, std::optional<QString>(QString())); // the empty text is a scope
        QCOMPARE(CustomerParams::regionId, std::optional<QString>(QStringLiteral("ru")));
        QCOMPARE(CustomerParams::backgroundColor,
                 std::optional<QRgb>(CustomerParams::defaultBackgroundColor));
        QCOMPARE(CustomerParams::iconColor, std::optional<QRgb>(CustomerParams::defaultIconColor));
        QVERIFY(!CustomerParams::logo && !CustomerParams::icon);
        // An empty scope still stores a complete object, unlike a missing one, which stores the
        // empty text. The built-in colours are written out as numbers: 4293981431 is 0xFFF0F4F7.
        QCOMPARE(
            stored(kParamsKey),
            std::optional<QString>(QStringLiteral(
                R"({"backgroundColor":4293981431,"fontColor":null,"cardColor":null,"iconColor":4282417852,)"
                R"("icon":null,"scope":"","regionId":"ru","date":0})")));

        // JSON null as colour map: the built-in colours too.
        CustomerParams::fontColor = 0xFF000000;
        // The font colour set just before has to go, because the built-in set has none.
        runTask(CustomerParams::setTheme(QStringLiteral("s"), Json(nullptr)));
        QVERIFY(!CustomerParams::fontColor);
        // A missing date stays missing here and is stored as null; it becomes 0 only at the next
        // start.
        QVERIFY(!CustomerParams::date);
        QVERIFY(CustomerParams::getJson().endsWith(QLatin1String(R"("date":null})")));

        // A given logo name keeps the bytes the caller loaded; no scope clears everything.
        const QByteArray newLogo = smallPng(0xFFABCDEF);
        CustomerParams::logo = newLogo;
        runTask(
            CustomerParams::setTheme(QStringLiteral("s"), std::nullopt, std::nullopt, QStringLiteral("n")));
        QCOMPARE(CustomerParams::logo, std::optional<QByteArray>(newLogo));
        QCOMPARE(fileBytes(CustomerParams::logoFilePath()), newLogo);
        // The picture is decoded from the new bytes, not kept from an earlier logo.
        QCOMPARE(CustomerParams::logoImage().pixel(0, 0), 0xFFABCDEFu);
        runTask(CustomerParams::setTheme(std::nullopt));
        QVERIFY(!CustomerParams::logo && !CustomerParams::icon && !CustomerParams::scope);
        QCOMPARE(stored(kParamsKey), std::optional<QString>(QString()));
    }

    // Of these locales only the full "ru_RU" gives Russian. The language alone does not decide:
    // "ru" and "ru_KZ" get English, as do other languages and an empty name.
    void loadLocalText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("ru_RU") << "ru_RU"
                               << "ru"
                               << "Разрешить";
        QTest::newRow("ru without country") << "ru"
                                            << "en"
                                            << "Allow";
        QTest::newRow("ru_KZ") << "ru_KZ"
                               << "en"
                               << "Allow";
        QTest::newRow("en_US") << "en_US"
                               << "en"
                               << "Allow";
        QTest::newRow("de_DE") << "de_DE"
                               << "en"
                               << "Allow";
        QTest::newRow("empty") << ""
                               << "en"
                               << "Allow";
    }
    void loadLocalText() {
        QFETCH(QString, locale);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        runTask(CustomerParams::loadLocalText(locale));
        QCOMPARE(CustomerParams::lang, std::optional<QString>(lang));
        QCOMPARE(stored(QStringLiteral("lang")), std::optional<QString>(lang));
        // init() has emptied the texts, so without a load this would return the key itself.
        QCOMPARE(qv::tr("main.access_requests.dialog.allow"), text);
        QVERIFY(CustomerParams::localText().is_object());
    }

    void trWalksThePath_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text at the path") << "main.account.add_account"
                                          << "Add";
        QTest::newRow("missing path") << "main.account.nope"
                                      << "main.account.nope";
        QTest::newRow("missing first key") << "nope.account"
                                           << "nope.account";
        // The walk ends at the first text it meets: "flat" already is one, so the keys left over
        // are ignored and "Flat" is the answer.
        QTest::newRow("text instead of an object") << "flat.account.add_account"
                                                   << "Flat";
        // This and the next rows end at something other than text. The key itself is returned
        // then, and no number is turned into a string.
        QTest::newRow("object") << "main.account"
                                << "main.account";
        QTest::newRow("number") << "main.n"
                                << "main.n";
        QTest::newRow("null") << "main.z"
                              << "main.z";
        QTest::newRow("list") << "main.l"
                              << "main.l";
        // Lists are not indexed: "x" at position 0 is not reached.
        QTest::newRow("list with keys left") << "main.l.0"
                                             << "main.l.0";
        QTest::newRow("empty key") << ""
                                   << "";
        QTest::newRow("empty parts") << "main..add_account"
                                     << "main..add_account";
    }
    void trWalksThePath() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        setLocalText(Json::parse(R"({"main":{"account":{"add_account":"Add"},"n":5,"z":null,"l":["x"]},)"
                                 R"("flat":"Flat"})"));
        QCOMPARE(qv::tr(key), expected);
        // The overload for UTF-8 literals has to give the same answer as the one for QString.
        QCOMPARE(qv::tr(key.toUtf8().constData()), expected);
    }

    void qmlTranslatorServesTheSameTexts() {
        LocalTextTranslator translator;
        QSignalSpy changed(&translator, &LocalTextTranslator::textsChanged);
        QCoreApplication::installTranslator(&translator);
        runTask(CustomerParams::loadLocalText(QStringLiteral("en_GB")));
        // One load gives one signal. The emptying of the texts in init() happened before this
        // translator existed and is not counted.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QCoreApplication::translate("AccountListScreen", "main.my_accounts"),
                 QStringLiteral("My accounts"));
        // Unknown keys fall back to the key itself, as qv::tr() does.
        QCOMPARE(QCoreApplication::translate("AccountListScreen", "main.nope"), QStringLiteral("main.nope"));
        QCoreApplication::removeTranslator(&translator);
    }

    void sameLanguageIsNotLoadedAgain() {
        LocalTextTranslator translator;
        QSignalSpy changed(&translator, &LocalTextTranslator::textsChanged);
        // The start texts, then a Russian device's own language: one load, one retranslation.
        runTask(CustomerParams::init());
        // Russian is still loaded from the start, so this call must not signal again.
        runTask(CustomerParams::loadLocalText(QStringLiteral("ru_RU")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(qv::tr("main.my_accounts"), QStringLiteral("Мои аккаунты"));
        // Texts someone else set are not the file's: the same language loads again.
        setLocalText(Json::parse(R"({"main":{"my_accounts":"other"}})"));
        runTask(CustomerParams::loadLocalText(QStringLiteral("ru_RU")));
        QCOMPARE(qv::tr("main.my_accounts"), QStringLiteral("Мои аккаунты"));
        runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        QCOMPARE(qv::tr("main.my_accounts"), QStringLiteral("My accounts"));
        // The four changes are the start, the texts set by hand, Russian loaded again over them,
        // and English. The second call alone added none.
        QCOMPARE(changed.count(), 4);
    }

    void theme_data() {
        QTest::addColumn<std::optional<QRgb>>("font");
        QTest::addColumn<QRgb>("display");
        QTest::newRow("customer font colour") << std::optional<QRgb>(0xFF102030) << QRgb(0xFF102030);
        QTest::newRow("no font colour") << std::optional<QRgb>() << QRgb(0xFF32454D);
    }
    void theme() {
        QFETCH(std::optional<QRgb>, font);
        QFETCH(QRgb, display);
        // getTheme() works from the static members, so setting them is enough; nothing has to be
        // stored.
        CustomerParams::fontColor = font;
        CustomerParams::cardColor = 0xFFABCDEF;
        const CustomerTheme t = CustomerParams::getTheme();
        QCOMPARE(t.backgroundColor, CustomerParams::backgroundColor);
        QCOMPARE(t.cardColor, std::optional<QRgb>(0xFFABCDEF));
        // Dialogs have no colour of their own and take that of the cards.
        QCOMPARE(t.dialogBackgroundColor, std::optional<QRgb>(0xFFABCDEF));
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(t.displayLarge, (ThemeTextStyle{QStringLiteral("Roboto"), 700, 28, false, display}));
        QCOMPARE(t.titleLarge.fontSize, 20.0);
        QVERIFY(t.titleLarge.italic);
        QCOMPARE(t.titleLarge.color, font); // only the display style falls back
        QCOMPARE(t.bodyMedium, (ThemeTextStyle{QStringLiteral("Roboto"), 400, 14, false, font}));
        QVERIFY(!t.dark);
    }
};

// A QCoreApplication is enough: the tests open no window, and QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(TestCustomerParams)
#include "tst_customer_params.moc"
