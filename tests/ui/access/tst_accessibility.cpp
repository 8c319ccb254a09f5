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
#include <QTextLayout>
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

// Where a text item draws its lines: its widest line and all its lines, placed by its alignment
// and padding, in scene coordinates.
QRectF paintedRect(QQuickItem *text) {
    const qreal left = text->property("leftPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal availW = text->width() - left - text->property("rightPadding").toReal();
    const qreal availH = text->height() - top - text->property("bottomPadding").toReal();
    const qreal w = text->property("contentWidth").toReal();
    const qreal h = text->property("contentHeight").toReal();
    const int hAlign = text->property("horizontalAlignment").toInt();
    const int vAlign = text->property("verticalAlignment").toInt();
    const qreal x = left + (hAlign & Qt::AlignHCenter ? (availW - w) / 2
                            : hAlign & Qt::AlignRight ? availW - w
                                                      : 0);
    const qreal y = top + (vAlign & Qt::AlignVCenter  ? (availH - h) / 2
                           : vAlign & Qt::AlignBottom ? availH - h
                                                      : 0);
    return text->mapRectToScene(QRectF(x, y, w, h));
}

// The box that shows `item`: the nearest clipping ancestor's, or the window's; none (an empty
// rect) when the item is inside something that scrolls, where being partly out of view is how
// it works.
std::optional<QRectF> viewBox(QQuickItem *item) {
    for (QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        if (i->inherits("QQuickFlickable")) {
            const bool scrolls = i->property("contentHeight").toReal() > i->height() + 0.5 ||
                                 i->property("contentWidth").toReal() > i->width() + 0.5;
            if (scrolls && i->clip())
                return std::nullopt;
        }
        if (i->clip())
            return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    }
    QQuickItem *root = item->window()->contentItem();
    return QRectF(0, 0, root->width(), root->height());
}

// A wrapping text that has to break a word because the word alone is wider than its line.
bool breaksInsideWord(QQuickItem *text) {
    const int wrap = text->property("wrapMode").toInt();
    if (wrap != QTextOption::WrapAnywhere && wrap != QTextOption::WrapAtWordBoundaryOrAnywhere)
        return false;
    const qreal width =
        text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
    QTextLayout layout(text->property("text").toString(), text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    bool broken = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        broken = broken || line.naturalTextWidth() > width + 0.5;
    }
    layout.endLayout();
    return broken;
}

// What is wrong with the visible texts below `root`: cut off (elided, or partly outside the box
// that shows them), wider than their place, a word broken in the middle, drawn under a scroll
// indicator, or reaching out of the ring they are drawn in; as "objectName: problem "text"".
QStringList cutTexts(QQuickItem *root) {
    QList<QQuickItem *> texts, indicators, rings;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() == 0)
            return;
        if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
            texts << item;
        if ((item->inherits("QQuickScrollIndicator") || item->inherits("QQuickScrollBar")) &&
            item->property("active").toBool() && item->property("size").toReal() < 1)
            indicators << item;
        if (item->property("innerRadius").isValid())
            rings << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);

    QStringList cut;
    for (QQuickItem *text : texts) {
        const auto report = [&](const char *problem) {
            cut << QStringLiteral("%1: %2 \"%3\"")
                       .arg(text->objectName(), QLatin1String(problem), text->property("text").toString());
        };
        const QRectF painted = paintedRect(text);
        const QRectF place = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        // Paths and file names are shortened in the middle or at the start on purpose: their ends
        // are what tells them apart.
        const int elide = text->property("elide").toInt();
        if (text->property("truncated").toBool() && elide != Qt::ElideLeft && elide != Qt::ElideMiddle)
            report("elided");
        else if (painted.width() > place.width() + 1)
            report("wider than its place");
        if (const std::optional<QRectF> box = viewBox(text);
            box && !painted.isEmpty() && !box->adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
            report("partly out of view");
        if (breaksInsideWord(text))
            report("breaks inside a word");
        for (QQuickItem *indicator : indicators) {
            if (painted.intersects(
                    indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height()))))
                report("under a scroll indicator");
        }
        for (QQuickItem *ring : rings) {
            if (!ring->parentItem()->isAncestorOf(text))
                continue;
            const QPointF centre = ring->mapToScene(QPointF(ring->width() / 2, ring->height() / 2));
            const qreal radius = ring->property("innerRadius").toReal() + 0.5;
            for (const QPointF corner :
                 {painted.topLeft(), painted.topRight(), painted.bottomLeft(), painted.bottomRight()}) {
                if (QLineF(centre, corner).length() > radius) {
                    report("reaches out of the ring");
                    break;
                }
            }
        }
    }
    return cut;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;

    QQuickItem *root() const { return ui.window()->contentItem(); }

    // Shows a sample as the screenshot tool does; true once it has settled.
    bool show(const screenshots::Sample &sample, int settleMs = 400) {
        QObject *screen = sample.make ? sample.make() : nullptr;
        auto *route = new Route(sample.view.isEmpty() ? sample.name : sample.view, sample.kind, screen, {},
                                sample.dismissible);
        if (route->isOverlay()) {
            // Opened over a page that is already shown, as the app opens its overlays: a page
            // still arriving would take the keyboard focus when it lands.
            ui.navigator()->replaceAll(test::standInPage(QStringLiteral("below")));
            test::spin(std::chrono::milliseconds(50));
            if (!QTest::qWaitFor([this] { return !ui.stack()->property("busy").toBool(); }, 3000))
                return false;
            ui.navigator()->open(route);
        } else {
            ui.navigator()->replaceAll(route);
        }
        test::spin(std::chrono::milliseconds(settleMs));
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

    // Moves the focus with Tab to the control named `name`; false when Tab never reaches it.
    bool tabTo(const QString &name) {
        for (int i = 0; i < 40 && focusedName() != name; ++i)
            QTest::keyClick(ui.window(), Qt::Key_Tab);
        return focusedName() == name;
    }

    // The controls Tab reaches on the shown screen, in order, once round.
    QList<QQuickItem *> tabChain() {
        QList<QQuickItem *> chain;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            QQuickItem *item = ui.window()->activeFocusItem();
            if (!item || chain.contains(item))
                break;
            chain << item;
        }
        return chain;
    }

    // Whether the focus on `item` shows: the window drawn with the focus on it differs, around
    // it, from the window drawn with the focus elsewhere.
    bool focusShows(QQuickItem *item) {
        const QRect around =
            item->mapRectToScene(QRectF(-4, -4, item->width() + 8, item->height() + 8)).toAlignedRect();
        test::nextFrame(ui.window());
        const QImage focused = test::grab(root());
        item->setFocus(false);
        test::nextFrame(ui.window());
        const QImage unfocused = test::grab(root());
        const QRect area = around.intersected(focused.rect());
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                differing += focused.pixel(x, y) != unfocused.pixel(x, y);
        return differing >= 20;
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

        // The focus starts on the first entry and goes round the nine controls.
        QStringList forward{focusedName()};
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            forward << focusedName();
        }
        const QStringList expected{
            QStringLiteral("settingsPasswordEntry"), QStringLiteral("settingsAutoLockEntry"),
            QStringLiteral("settingsPinToApprove"),  QStringLiteral("settingsSortEntry"),
            QStringLiteral("settingsCodesEntry"),    QStringLiteral("settingsExportEntry"),
            QStringLiteral("settingsBackupEntry"),   QStringLiteral("settingsRestoreEntry"),
            QStringLiteral("toolAppBarBack"),        QStringLiteral("settingsPasswordEntry")};
        QCOMPARE(forward, expected);

        // Back to the auto-lock entry with Shift+Tab.
        for (int i = 0; i < 12 && focusedName() != QLatin1String("settingsAutoLockEntry"); ++i)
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

    // Every control Tab reaches, on every screen: it shows that it has the focus, and Return and
    // Space each do what a tap does, once. Text fields take their keys as text.
    void everyControlByKeyboard() {
        QStringList failures, reached;
        for (const screenshots::Sample &sample : screenshots::appSamples()) {
            if (!show(sample)) {
                failures << sample.name + QStringLiteral(": not shown");
                continue;
            }
            ui.window()->requestActivate();
            QStringList names;
            for (QQuickItem *control : tabChain()) {
                // A page that keeps the focus because it has no control for Tab to go to.
                if (!isControl(control))
                    continue;
                if (control->objectName().isEmpty())
                    failures << sample.name + QStringLiteral(": a control without a name, ") +
                                    QString::fromLatin1(control->metaObject()->className());
                else
                    names << control->objectName();
            }
            reached << names;
            for (const QString &name : names) {
                const auto where = sample.name + QStringLiteral(": ") + name;
                for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
                    if (!show(sample, 150) || !tabTo(name)) {
                        failures << where + QStringLiteral(": not reached again");
                        break;
                    }
                    QQuickItem *control = ui.window()->activeFocusItem();
                    const bool button = control->inherits("QQuickAbstractButton");
                    if (key == Qt::Key_Return && !focusShows(control))
                        failures << where + QStringLiteral(": the focus does not show");
                    if (!button)
                        break;
                    if (!tabTo(name)) {
                        failures << where + QStringLiteral(": lost");
                        break;
                    }
                    QSignalSpy clicked(control, SIGNAL(clicked()));
                    QTest::keyClick(ui.window(), key);
                    test::spin(std::chrono::milliseconds(20));
                    if (clicked.count() != 1)
                        failures << where + QStringLiteral(": %1 pressed it %2 times")
                                                .arg(key == Qt::Key_Return ? QStringLiteral("Return")
                                                                           : QStringLiteral("Space"))
                                                .arg(clicked.count());
                }
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Among them the controls that once ignored Return.
        for (const char *name :
             {"requestSheetApprove", "requestSheetDeny", "codeConfirmButton", "scanPickImage",
              "imagePickerClose", "addAccountScan", "enrollmentCodeButton"})
            QVERIFY2(reached.contains(QLatin1String(name)), name);
        QVERIFY(std::any_of(reached.begin(), reached.end(),
                            [](const QString &n) { return n.startsWith(QLatin1String("pickerEntry:")); }));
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

    // At 1.3 times the designed text size no text of any screen is cut off, breaks a word, runs
    // under a scroll indicator or out of the code's ring, in either language (the Russian texts
    // are the longer ones), on a tall phone and on a small one.
    void largerTextFits_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QSize>("window");
        for (const QString locale : {QStringLiteral("en_US"), QStringLiteral("ru_RU")}) {
            QTest::addRow("%s 390x844", qPrintable(locale)) << locale << QSize(390, 844);
            QTest::addRow("%s 360x640", qPrintable(locale)) << locale << QSize(360, 640);
        }
    }
    void largerTextFits() {
        QFETCH(QString, locale);
        QFETCH(QSize, window);
        test::runTask(CustomerParams::loadLocalText(locale));
        Theme::instance()->setFontScale(1.3);
        ui.window()->resize(window);
        const QStringList failures = onEveryScreen(cutTexts);
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // With the picture chooser open there is no camera picture to frame: no dark band is left
    // standing above the title.
    void chooserLeavesNoEmptyBand() {
        Theme::instance()->setFontScale(1.3);
        const auto samples = screenshots::appSamples();
        const auto picker = std::find_if(samples.begin(), samples.end(), [](const auto &s) {
            return s.name == QLatin1String("ScanQrScreenPicker");
        });
        QVERIFY(show(*picker));
        QQuickItem *title = test::findItem(root(), QStringLiteral("scanTitle"));
        QVERIFY(title && test::findItem(root(), QStringLiteral("imagePicker"), true));
        QVERIFY(test::nextFrame(ui.window()));
        const QImage image = test::grab(root());
        const int titleTop = int(paintedRect(title).top());
        int emptyRows = 0;
        for (int y = 0; y < titleTop; ++y) {
            bool uniform = true;
            for (int x = 1; x < image.width() && uniform; ++x)
                uniform = image.pixel(x, y) == image.pixel(0, y);
            emptyRows += uniform;
        }
        QVERIFY2(emptyRows <= 24, qPrintable(QStringLiteral("%1 empty rows above the title").arg(emptyRows)));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
