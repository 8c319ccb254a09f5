#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

class QWindow;

namespace qv {

// The desktop window's size and position, kept across runs in the app's settings (the secure
// store, where every other setting lives). A window the platform shows maximised or full screen,
// as a phone shows the app, is neither restored nor saved in that state.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // The least the phone layout needs; a window is never made smaller.
    static constexpr int minimumWidth = 320;
    static constexpr int minimumHeight = 560;
    // Moves and resizes within this long count as one change, saved once.
    static constexpr int saveDelayMs = 1000;

    struct Placement {
        QSize size;
        // None when no screen shows the stored position any more: the platform places the window.
        std::optional<QPoint> position;
    };

    explicit WindowPlacement(QObject *parent = nullptr);

    // The stored placement: none when nothing usable is stored.
    static QCoro::Task<std::optional<Placement>> restore();

    // The stored form "x,y,width,height"; none for anything else or values out of range.
    static std::optional<QRect> parse(const QString &text);
    static QString format(const QRect &geometry);

    // Saves the window's placement a moment after it last moved or changed size, and when it
    // closes.
    void watch(QWindow *window);
    // Saves at once when the placement differs from the stored one.
    QCoro::Task<void> save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    QTimer m_delay;
};

} // namespace qv
