#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QQuickWindow>

#include "shell/window_placement.h"
#include "ui/intro/intro_screen.h"

#include <optional>

class QQmlApplicationEngine;

namespace qv {

class Navigator;
class ShellBridge;

// The application root. It builds the application frame (the window with the screen stack,
// the theme, the locale callback) with the start screen as its first page, and repaints the
// frame in a new theme on every change of appNotifier without touching the screen stack.
class MyApp : public QObject {
    Q_OBJECT
public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    // Builds the frame and shows the window. With `startPage` false the stack starts empty
    // (the screenshot tool puts its own pages there).
    void build(bool startPage = true);

    Navigator *navigator() const { return m_navigator; }
    QQmlApplicationEngine *engine() const { return m_engine; }
    QQuickWindow *window() const { return m_window; }
    // The start screen while it is on the stack.
    IntroScreen *introScreen() const { return m_intro; }

    // The locale text of the device's preferred locale (a BCP 47 name such as "ru-RU" or
    // "ru-Cyrl-RU"): language and country joined by "_" ("ru_RU"), the language alone when
    // the locale names no country.
    static QString localeText(const QString &uiLanguage);
    // The device's preferred locale, as a locale text.
    static QString systemLocaleText();
    // The locale resolution callback: starts loading the texts of `localeText`, not waited for.
    static void localeResolved(const QString &localeText);

    // Brings the window to the front.
    void activate();

Q_SIGNALS:
    // The start screen has routed (see IntroScreen::routed).
    void routed(const QString &screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFirstFrame();
    static std::optional<WindowPlacement::Placement> restoredPlacement();

    Navigator *m_navigator = nullptr;
    ShellBridge *m_bridge = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    QPointer<IntroScreen> m_intro;
    WindowPlacement *m_placement = nullptr;
};

// Prepares the toolkit once per process: Default style, software scene graph unless another
// backend is asked for, fonts, the translator serving qsTr from the app's texts.
void initToolkit();

// The start: prepares the toolkit, waits for the customer parameters, then builds the root and
// hands it over. Completes with the root (owned by the application object).
QCoro::Task<MyApp *> main();

} // namespace qv
