#include "shell/main.h"

#include "app_notifier.h"
#include "navigation/first_frame.h"
#include "navigation/navigator.h"
#include "shell/fonts.h"
#include "shell/network_refusal.h"
#include "shell/qml_types.h"
#include "shell/shell_bridge.h"
#include "shell/window_placement.h"
#include "ui/bloc/account_bloc.h"
#include "ui/intro/intro_screen.h"
#include "ui/theme/theme.h"
#include "ui/utils/customer_params.h"
#include "utils/support/tr.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <mutex>

static void initQmlResources() {
    Q_INIT_RESOURCE(quorvant_qml);
}

namespace qv {

namespace {

LocalTextTranslator *translator() {
    static LocalTextTranslator *t = nullptr;
    if (!t) {
        t = new LocalTextTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(t);
    }
    return t;
}

} // namespace

void initToolkit() {
    static std::once_flag once;
    std::call_once(once, [] {
        initQmlResources();
        // Our own look on the plain style; Material's shadows need OpenGL.
        QQuickStyle::setStyle(QStringLiteral("Default"));
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
            QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        loadFonts();
        translator();
        registerQmlTypes();
    });
}

MyApp::MyApp(QObject *parent)
    : QObject(parent) {
    m_navigator = new Navigator(this);
    m_bridge = new ShellBridge(m_navigator, this);
    // The screens go while the toolkit still stands, right after the last turn of the event
    // loop (which carries out deferred deletions once more): work still waiting on a screen is
    // woken and ends, instead of being left suspended when the application object goes.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
}

MyApp::~MyApp() {
    // Views go before the screens they show.
    delete m_engine;
    m_engine = nullptr;
    if (Navigator::instance() == m_navigator)
        Navigator::setInstance(nullptr);
}

void MyApp::build(bool startPage) {
    initToolkit();
    Navigator::setInstance(m_navigator);
    Theme *theme = Theme::instance();
    theme->rebuild();
    // A new theme repaints every screen through its bindings; the stack stays as it is. The
    // start page a rebuilt frame would carry is never shown again, so none is made.
    connect(&appNotifier(), &AppNotifier::valueChanged, theme, &Theme::rebuild, Qt::UniqueConnection);

    if (startPage) {
        m_intro = new IntroScreen(new AccountBloc);
        connect(m_intro, &IntroScreen::routed, this, &MyApp::routed);
        m_navigator->open((new Route(QString::fromLatin1(IntroScreen::viewName), Route::Page, m_intro))
                              ->guarding(Route::Guard::StartUp));
    }

    m_engine = new QQmlApplicationEngine;
    refuseNetworkAccess(m_engine);
    Theme::expose(m_engine, theme);
    connect(translator(), &LocalTextTranslator::textsChanged, m_engine, &QQmlEngine::retranslate);
    QVariantMap initial{{QStringLiteral("shell"), QVariant::fromValue<QObject *>(m_bridge)}};
    // The desktop window comes back where it was, before it is first shown.
    if (const std::optional<WindowPlacement::Placement> placement = restoredPlacement()) {
        initial.insert(QStringLiteral("width"), placement->size.width());
        initial.insert(QStringLiteral("height"), placement->size.height());
        if (placement->position) {
            initial.insert(QStringLiteral("x"), placement->position->x());
            initial.insert(QStringLiteral("y"), placement->position->y());
        }
    }
    m_engine->setInitialProperties(initial);
    m_engine->load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window) {
        qCritical("The main window could not be made");
        return;
    }
    connect(m_bridge, &ShellBridge::closeRequested, m_window, &QWindow::close);
    if (!m_placement)
        m_placement = new WindowPlacement(this);
    m_placement->watch(m_window);

    // The toolkit asks for the device locale at start and whenever the system's changes.
    QCoreApplication::instance()->installEventFilter(this);
    localeResolved(systemLocaleText());

    if (startPage) {
        FirstFrame::expect();
        watchFirstFrame();
        m_intro->build();
    }
}

std::optional<WindowPlacement::Placement> MyApp::restoredPlacement() {
    // The store is loaded by now and reading it does not wait; should it ever wait, the window
    // simply opens at its built-in size.
    auto placement = std::make_shared<std::optional<WindowPlacement::Placement>>();
    [](std::shared_ptr<std::optional<WindowPlacement::Placement>> into) -> QCoro::Task<void> {
        *into = co_await WindowPlacement::restore();
    }(placement);
    return *placement;
}

void MyApp::activate() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

bool MyApp::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        localeResolved(systemLocaleText());
    return QObject::eventFilter(watched, event);
}

QString MyApp::localeText(const QString &uiLanguage) {
    const QStringList parts =
        QString(uiLanguage).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    const QString language = parts.value(0);
    for (int i = 1; i < parts.size(); ++i) {
        const QString &p = parts[i];
        const bool region = (p.size() == 2 && p[0].isLetter() && p[1].isLetter()) ||
                            (p.size() == 3 && p[0].isDigit() && p[1].isDigit() && p[2].isDigit());
        if (region)
            return language + QLatin1Char('_') + p.toUpper();
    }
    return language;
}

QString MyApp::systemLocaleText() {
    // The first of the preferred languages keeps a bare "ru" bare; name() would make it ru_RU.
    const QStringList languages = QLocale::system().uiLanguages();
    return localeText(languages.isEmpty() ? QLocale::system().name() : languages.first());
}

void MyApp::localeResolved(const QString &localeText) {
    [](QString text) -> QCoro::Task<void> {
        try {
            co_await CustomerParams::loadLocalText(text);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Texts for" << text << "not loaded:" << e.what();
        }
    }(localeText);
}

void MyApp::watchFirstFrame() {
    // The first frame after the start screen has routed is the one the user waits for; work
    // left for later starts after it (FirstFrame). For start-up measurements and process tests,
    // QV_EXIT_AFTER_FIRST_FRAME=<ms> prints its time, then closes the window after that many
    // milliseconds.
    bool exitAfter = false;
    const int delay = qEnvironmentVariableIntValue("QV_EXIT_AFTER_FIRST_FRAME", &exitAfter);
    connect(this, &MyApp::routed, this, [this, delay, exitAfter](const QString &screen) {
        if (!m_window) {
            FirstFrame::shown();
            return;
        }
        auto *once = new QObject(this);
        connect(m_window, &QQuickWindow::frameSwapped, once, [this, once, delay, exitAfter, screen] {
            delete once;
            if (exitAfter) {
                std::fprintf(stderr, "qv-first-frame %lld %s\n",
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                             screen.isEmpty() ? "-" : qPrintable(screen));
                std::fflush(stderr);
                QTimer::singleShot(delay, m_window, &QWindow::close);
            }
            FirstFrame::shown();
        });
        m_window->update();
    });
}

QCoro::Task<MyApp *> main() {
    initToolkit();
    try {
        co_await CustomerParams::init();
    } catch (const std::exception &e) {
        // The app still works with the built-in look; texts may show their keys.
        qWarning().noquote() << "Customer parameters not loaded:" << e.what();
    }
    auto *app = new MyApp(QCoreApplication::instance());
    app->build();
    co_return app;
}

} // namespace qv
