// The floor of the toolkit: the least a Qt Quick + Controls 2 app can show, a window with one Text
// on the software renderer and the Default style, as the app uses them. bench/startup builds it
// and measures it beside the app; it reports its first frame the way the app does
// (QV_EXIT_AFTER_FIRST_FRAME=<ms>: prints "qv-first-frame <ms since epoch> floor", closes after).
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Default"));
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick 2.15\n"
                                      "import QtQuick.Controls 2.15\n"
                                      "ApplicationWindow {\n"
                                      "    width: 390; height: 844; visible: true; title: \"Floor\"\n"
                                      "    Text { anchors.centerIn: parent; text: \"Floor\" }\n"
                                      "}\n"));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("QV_EXIT_AFTER_FIRST_FRAME", &ok);
    if (ok) {
        auto *once = new QObject(window);
        QObject::connect(window, &QQuickWindow::frameSwapped, once, [window, once, delay] {
            delete once;
            std::fprintf(stderr, "qv-first-frame %lld floor\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
            QTimer::singleShot(delay, window, &QWindow::close);
        });
    }
    return app.exec();
}
