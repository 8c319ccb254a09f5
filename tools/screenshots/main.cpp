// quorvant-screenshots [output folder]: renders every screen of the app to PNG, in Russian and
// in English, with the built-in look and with a customer theme, headless. The screens' samples
// are in samples.cpp; the start page and the title bar specimen are added here. Data lives in a
// temporary folder only.
#include "shell/main.h"
#include "app_notifier.h"
#include "navigation/navigator.h"
#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera_plugin.h"
#include "platform/plugins/package_info/package_info_plugin.h"
#include "platform/plugins/sqlite_native/sqlite_plugin.h"
#include "samples.h"
#include "shell/data_gate.h"
#include "shell/plugin_registrant.h"
#include "ui/bloc/account_bloc.h"
#include "ui/intro/intro_screen.h"
#include "ui/theme/theme.h"
#include "ui/toolbar/tool_app_bar.h"
#include "ui/utils/customer_params.h"
#include "utils/support/tr.h"

#include "build_config.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace qv;

namespace {

// The least a page needs to draw a title bar: an object with an appBar property. The bar is
// created once and never replaced, which is what CONSTANT promises to QML, and it is a child of
// this object, so both are destroyed together.
class SampleScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
public:
    SampleScreen()
        : m_bar(new ToolAppBar(QStringLiteral("settings.title"), this)) {}
    ToolAppBar *appBar() const { return m_bar; }

private:
    ToolAppBar *m_bar;
};

// The pages are read from the source tree recorded at build time, not from resources, so the tool
// needs that tree in place when it runs.
QString toolPage(const char *file) {
    return QUrl::fromLocalFile(QStringLiteral("%1/tools/screenshots/pages/%2")
                                   .arg(QString::fromUtf8(build::sourceDir), QLatin1String(file)))
        .toString();
}

// The start page, not started: it shows its spinner and goes nowhere.
screenshots::Sample introSample() {
    return {.name = QStringLiteral("IntroScreen"),
            .make = []() -> QObject * { return new IntroScreen(new AccountBloc); }};
}

// The start page stopped: another process holds the data, or a newer version wrote it.
screenshots::Sample introStoppedSample(const char *name, bool held) {
    // The name only labels the picture; the view picks the page, so two samples can share
    // IntroScreen. The flag is captured by value because the factory runs long after this function
    // has returned.
    return {.name = QString::fromLatin1(name),
            .view = QStringLiteral("IntroScreen"),
            .make = [held]() -> QObject * {
                auto *intro = new IntroScreen(new AccountBloc);
                if (held)
                    intro->showStopped(dataHeldText(48213), true);
                else
                    intro->showStopped(
                        qv::tr("intro.newer_data") +
                            QStringLiteral("\nthe storage file /home/user/.cache/ru.quorvant/qv/"
                                           ".quorvant_storage.json was written by a newer version "
                                           "of the app (store layout 2; this version knows up to 1)"),
                        false);
                return intro;
            }};
}

Route *blankPage() {
    return new Route(toolPage("BlankPage.qml"), Route::Page);
}

// A nested event loop rather than a sleep: timers, animations and drawing go on while the caller
// waits.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs a task to its end from ordinary code by turning the event loop until it has finished. An
// exception is printed and not passed on; the caller then gets a default-made T, for example false
// for bool.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> value;
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine frame; captures would die with the temporary lambda at the first suspension. The
    // two pointers stay valid because await does not return before done is set.
    [](QCoro::Task<T> task, std::optional<T> *value, bool *done) -> QCoro::Task<void> {
        try {
            value->emplace(co_await std::move(task));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        *done = true;
    }(std::move(task), &value, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return value.value_or(T{});
}

void awaitVoid(QCoro::Task<void> task) {
    // An optional cannot hold void, so the task is wrapped in one that yields a bool, which is
    // then dropped. A failure is therefore only printed here too.
    await([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

bool save(QQuickWindow *window, const QString &path) {
    // The grab is asynchronous: it returns a handle at once, or null when it cannot start, and the
    // picture is there only after ready is emitted. The loop below gives it 100 turns of 20 ms,
    // about two seconds, before the capture counts as failed.
    auto result = window->contentItem()->grabToImage();
    if (!result)
        return false;
    bool ready = false;
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    for (int i = 0; i < 100 && !ready; ++i)
        wait(20);
    return ready && result->image().save(path);
}

// The customer's logo of the screenshots, as a service would send it: a PNG wider than the
// header's place, with a transparent background.
QByteArray customerLogo() {
    QImage image(480, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The circle has the iconColor of the customer theme and the lettering further down its
    // fontColor, so a change to one palette should be matched in the other.
    painter.setBrush(QColor(0xE6, 0x51, 0x00));
    painter.drawEllipse(QRectF(8, 8, 104, 104));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(60, 28), QPointF(92, 88), QPointF(28, 88)}));
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(72);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x3E, 0x27, 0x23));
    painter.drawText(QRectF(132, 0, 348, 120), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Acme"));
    // Painting ends before the image is encoded, since the painter would otherwise stay active on
    // it until the function returns.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The customer theme of the screenshots: warm colours, unlike the built-in blue, and a logo.
void applyTheme(bool customer) {
    if (customer) {
        const Json colors = {{"backgroundColor", 0xFFF3E0},
                             {"fontColor", 0x3E2723},
                             {"cardColor", 0xFFFFFF},
                             {"iconColor", 0xE65100}};
        // The logo's bytes are put in place before the theme that names the logo file is set.
        CustomerParams::logo = customerLogo();
        awaitVoid(CustomerParams::setTheme(QStringLiteral("screenshots"), colors, std::nullopt,
                                           QStringLiteral("logo.png")));
    } else {
        awaitVoid(CustomerParams::setTheme(std::nullopt));
    }
    appNotifier().invert();
}

} // namespace

int main(int argc, char **argv) {
    // The platform plugin is chosen when the QGuiApplication is constructed, so these variables
    // must be set before it. A value already in the environment wins, which lets the run be
    // watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Declared ahead of the application object, so it is destroyed after it: the folder is removed
    // once the application is gone.
    QTemporaryDir data;
    for (const char *var : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = data.filePath(QString::fromLatin1(var));
        QDir().mkpath(dir);
        // The runtime directory is expected to be accessible to its owner alone, and Qt complains
        // about wider permissions; the other three get the same mode.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, QFile::encodeName(dir));
    }
    QGuiApplication application(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(out);

    platform::Application::RegisterPlugins({std::make_shared<plugins::CameraPlugin>(),
                                            std::make_shared<plugins::PackageInfoPlugin>(),
                                            std::make_shared<plugins::SqlitePlugin>()});
    registerPlugins();
    initToolkit();
    awaitVoid(CustomerParams::init());

    MyApp app;
    app.build(false);
    if (!app.window())
        return 1;
    Navigator *navigator = app.navigator();
    auto *stack = app.window()->findChild<QQuickItem *>(QStringLiteral("pageStack"));

    std::vector<screenshots::Sample> samples{introSample()};
    samples.push_back(introStoppedSample("IntroScreenHeld", true));
    samples.push_back(introStoppedSample("IntroScreenNewer", false));
    for (auto &sample : screenshots::appSamples())
        samples.push_back(std::move(sample));
    samples.push_back({.name = QStringLiteral("TitleBarSample"),
                       .view = toolPage("ThemeSample.qml"),
                       .make = []() -> QObject * { return new SampleScreen; }});
    // Counts the pictures that reached the disk and decides the exit status at the end.
    int written = 0;
    // Takes one sample from factory to file. A factory that throws costs only its own picture: the
    // message goes to stderr and the run goes on with the next sample.
    auto render = [&](const screenshots::Sample &sample, const QString &file) {
        const QString &name = sample.name;
        QObject *screen = nullptr;
        try {
            screen = sample.make ? sample.make() : nullptr;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: no sample: %s\n", qPrintable(name), e.what());
            return;
        }
        auto *route = new Route(sample.view.isEmpty() ? name : sample.view, sample.kind, screen, {},
                                sample.dismissible);
        // An overlay is drawn over whatever page is open, so it gets a fresh blank page beneath it
        // instead of the previous sample.
        if (route->isOverlay()) {
            navigator->replaceAll(blankPage());
            navigator->open(route);
        } else {
            navigator->replaceAll(route);
        }
        // Waits at most about two seconds for the page stack to stop being busy, then a fixed half
        // second for whatever that flag does not cover. Grabbing earlier could catch a page in
        // mid-transition.
        for (int i = 0; i < 100 && stack->property("busy").toBool(); ++i)
            wait(20);
        wait(500);
        if (save(app.window(), file)) {
            ++written;
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "%s: not captured\n", qPrintable(name));
        }
    };
    // Only the first two letters of the locale are used: OtpScreen, ru_RU, customer and "-large"
    // give OtpScreen-ru-customer-large.png. Two samples with one name would overwrite each other's
    // file.
    auto fileName = [&](const QString &name, const char *locale, bool customer, const QString &suffix) {
        return QStringLiteral("%1/%2-%3-%4%5.png")
            .arg(out, name, QString::fromLatin1(locale).left(2),
                 customer ? QStringLiteral("customer") : QStringLiteral("default"), suffix);
    };
    // Language and theme are set before the factories run, because samples read them while being
    // made; activitySample, for one, picks its texts by the current language. Each sample yields 2
    // * 2 = 4 pictures here.
    for (const char *locale : {"ru_RU", "en_US"}) {
        awaitVoid(CustomerParams::loadLocalText(QString::fromLatin1(locale)));
        for (bool customer : {false, true}) {
            applyTheme(customer);
            for (const screenshots::Sample &sample : samples)
                render(sample, fileName(sample.name, locale, customer, {}));
        }
    }
    // Text as a system with a larger font size draws it (views read the scale when made): one
    // language in each look, enough to see whether anything is cut off.
    Theme::instance()->setFontScale(1.3);
    for (const auto &[locale, customer] : {std::pair{"en_US", false}, std::pair{"ru_RU", true}}) {
        awaitVoid(CustomerParams::loadLocalText(QString::fromLatin1(locale)));
        applyTheme(customer);
        for (const screenshots::Sample &sample : samples)
            render(sample, fileName(sample.name, locale, customer, QStringLiteral("-large")));
    }
    // A wide desktop window: the phone layout centred at its widest.
    Theme::instance()->setFontScale(1.0);
    awaitVoid(CustomerParams::loadLocalText(QStringLiteral("en_US")));
    applyTheme(true);
    for (const screenshots::Sample &sample : samples) {
        // An exact match, so AccountListScreenSearch and the other variants of that page are
        // passed over.
        if (sample.name != QLatin1String("AccountListScreen"))
            continue;
        app.window()->resize(1100, 700);
        navigator->replaceAll(new Route(sample.name, Route::Page, sample.make()));
        for (int i = 0; i < 100 && stack->property("busy").toBool(); ++i)
            wait(20);
        wait(500);
        const QString file = out + QStringLiteral("/DesktopWindow-en-customer.png");
        if (!save(app.window(), file))
            continue;
        // A grab holds the items only: beside the page lane the window shows its own colour (the
        // theme's background), which a grab leaves to its clear colour.
        QImage image(file);
        // Scene coordinates serve as image pixels, which holds at a device pixel ratio of 1. If
        // the lane were 500 wide and centred in 1100, left would be 300 and the right strip would
        // start at 800; that strip is given the full image width and is clipped at the edge.
        const qreal left = stack->mapToScene(QPointF(0, 0)).x();
        QPainter painter(&image);
        painter.fillRect(QRectF(0, 0, left, image.height()), Theme::instance()->backgroundColor());
        painter.fillRect(QRectF(left + stack->width(), 0, image.width(), image.height()),
                         Theme::instance()->backgroundColor());
        painter.end();
        // Counted only after the second save, when the file has its margins painted.
        if (image.save(file)) {
            ++written;
            std::printf("%s\n", qPrintable(file));
        }
    }
    // Takes the last sample off the stack and lets the event loop run briefly, so that its removal
    // is handled while the app and its window still exist.
    navigator->replaceAll(blankPage());
    wait(100);
    // One written picture is enough for status 0; samples that failed show only on stderr.
    return written > 0 ? 0 : 1;
}

#include "main.moc"
