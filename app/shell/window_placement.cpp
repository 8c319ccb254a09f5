#include "shell/window_placement.h"

#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <exception>

namespace qv {

namespace {

// Larger than any screen; a stored value beyond it is damage, not a window.
constexpr int kLargest = 1 << 15;

bool placeable(const QWindow *window) {
    return window && window->isVisible() && window->windowStates() == Qt::WindowNoState;
}

} // namespace

WindowPlacement::WindowPlacement(QObject *parent)
    : QObject(parent) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(saveDelayMs);
    connect(&m_delay, &QTimer::timeout, this, [this] { save(); });
}

std::optional<QRect> WindowPlacement::parse(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || v[i] <= -kLargest || v[i] >= kLargest)
            return std::nullopt;
    }
    if (v[2] < minimumWidth || v[3] < minimumHeight)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

QString WindowPlacement::format(const QRect &geometry) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height());
}

QCoro::Task<std::optional<WindowPlacement::Placement>> WindowPlacement::restore() {
    const std::optional<QString> stored =
        co_await SecureKeyValueStorage::instance().read(storage_key::windowGeometry);
    const std::optional<QRect> geometry = stored ? parse(*stored) : std::nullopt;
    if (!geometry)
        co_return std::nullopt;
    // A position that no screen shows any more is left to the platform; the size is kept (the
    // window manager fits a window larger than its screen).
    Placement placement{geometry->size(), std::nullopt};
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(*geometry))
            placement.position = geometry->topLeft();
    co_return placement;
}

void WindowPlacement::watch(QWindow *window) {
    m_window = window;
    const auto later = [this] {
        if (placeable(m_window))
            m_delay.start();
    };
    connect(window, &QWindow::xChanged, this, later);
    connect(window, &QWindow::yChanged, this, later);
    connect(window, &QWindow::widthChanged, this, later);
    connect(window, &QWindow::heightChanged, this, later);
    // Closing hides the window; its last placement is taken while it is still shown.
    window->installEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close)
        save();
    return QObject::eventFilter(watched, event);
}

QCoro::Task<void> WindowPlacement::save() {
    m_delay.stop();
    if (!placeable(m_window))
        co_return;
    const QString text = format(m_window->geometry());
    try {
        // An unchanged value costs no save.
        co_await SecureKeyValueStorage::instance().write(storage_key::windowGeometry, text);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Window placement not saved:" << e.what();
    }
}

} // namespace qv
