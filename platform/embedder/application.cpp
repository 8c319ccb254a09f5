#include "platform/embedder/application.h"

#include "platform/support/settle.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <dlfcn.h>

#include <algorithm>

namespace qv::platform {

PluginInterface::~PluginInterface() = default;

namespace {

struct State {
    // Qt keeps a reference to the argument count for the application's lifetime.
    int argc = 0;
    std::vector<QByteArray> argumentStore;
    std::vector<char *> argv;
    QGuiApplication *ownApplication = nullptr;
    Application::PluginList plugins;
    int exitCode = 0;
};

State &state() {
    static State s;
    return s;
}

} // namespace

void Application::Initialize(int argc, char **argv) {
    State &s = state();
    if (QCoreApplication::instance())
        return;
    s.argumentStore.clear();
    for (int i = 0; i < argc; ++i)
        s.argumentStore.emplace_back(argv[i]);
    s.argv.clear();
    for (QByteArray &a : s.argumentStore)
        s.argv.push_back(a.data());
    s.argv.push_back(nullptr);
    s.argc = argc;
    // A phone-shaped window keeps its proportions on dense desktop screens too.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    s.ownApplication = new QGuiApplication(s.argc, s.argv.data());
}

void Application::RegisterPlugins(const PluginList &plugins) {
    State &s = state();
    for (const auto &p : plugins) {
        if (!p)
            continue;
        const QString name = p->name();
        std::erase_if(s.plugins, [&](const auto &old) { return old->name() == name; });
        s.plugins.push_back(p);
    }
}

std::shared_ptr<PluginInterface> Application::plugin(const QString &name) {
    for (const auto &p : state().plugins)
        if (p->name() == name)
            return p;
    return nullptr;
}

QVariant Application::invokeMethod(const QString &plugin, const QString &method,
                                   const QVariantMap &arguments) {
    auto p = Application::plugin(plugin);
    if (!p)
        throw PluginException(
            QStringLiteral("no native half registered for plugin \"%1\"").arg(plugin).toStdString());
    return p->invokeMethod(method, arguments);
}

void Application::unregisterPlugins() {
    state().plugins.clear();
}

int Application::exitCode() {
    return state().exitCode;
}

namespace {

// The application's private libraries are installed beside this library; dladdr tells where that
// is.
QString privateLibraryDir() {
    Dl_info info{};
    QString dir;
    if (dladdr(reinterpret_cast<void *>(&Application::privateLibraryPath), &info) && info.dli_fname)
        dir = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return dir;
}

} // namespace

QString Application::privateLibraryPath(const QString &fileName) {
    return QDir(privateLibraryDir()).absoluteFilePath(fileName);
}

QString Application::applicationLibraryPath() {
    return privateLibraryPath(QString::fromLatin1(qvApplicationLibraryName));
}

void Application::Launch() {
    State &s = state();
    if (!QCoreApplication::instance()) {
        qCritical("embedder: Launch called before Initialize");
        return;
    }
    const QString path = applicationLibraryPath();
    // Never a bare name: the loader's search path must not decide which code runs.
    // Functions are bound at their first call: binding every one at load time, in the app and in
    // every toolkit library it brings, costs a large part of the start-up, mostly for functions
    // the first screen never calls. The app is linked with no undefined symbols, so a missing one
    // is a broken installation, which the dynamic loader's check of the libraries still finds.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        qCritical("embedder: cannot load the application library %s: %s", qPrintable(path), dlerror());
    } else {
        auto registerPlugins =
            reinterpret_cast<QvRegisterPluginsEntry>(dlsym(handle, qvRegisterPluginsSymbol));
        auto appMain = reinterpret_cast<QvMainEntry>(dlsym(handle, qvMainSymbol));
        if (!appMain) {
            qCritical("embedder: %s has no entry %s", qPrintable(path), qvMainSymbol);
        } else {
            if (registerPlugins)
                registerPlugins();
            if (appMain()) {
                s.exitCode = QCoreApplication::exec();
                wait::settle();
            }
        }
        // The library stays loaded: objects it made may still be referenced until exit.
    }
    s.plugins.clear();
    delete s.ownApplication;
    s.ownApplication = nullptr;
}

} // namespace qv::platform

extern "C" Q_DECL_EXPORT const char *quorvant_private_library_dir() {
    static const QByteArray dir = QFile::encodeName(qv::platform::privateLibraryDir());
    return dir.constData();
}
