/*
 * Puts a code on the clipboard and, when a single-shot timer ends, removes it if the clipboard
 * still holds the same text.
 */
#include "ui/accounts/copied_code.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace qv {

CopiedCode &CopiedCode::instance() {
    // The application object owns the instance; once it is destroyed the QPointer reads null, and
    // a later call builds a new one.
    static QPointer<CopiedCode> current;
    if (!current)
        current = new CopiedCode(QCoreApplication::instance());
    return *current;
}

CopiedCode::CopiedCode(QObject *parent)
    : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultLifetime);
    connect(&m_timer, &QTimer::timeout, this, &CopiedCode::clearIfUnchanged);
}

void CopiedCode::setLifetime(std::chrono::milliseconds lifetime) {
    m_timer.setInterval(lifetime);
}

void CopiedCode::copy(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(text);
    m_text = text;
    m_timer.start();
}

void CopiedCode::clearIfUnchanged() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    const bool ours = clipboard && !m_text.isEmpty() && clipboard->text() == m_text;
    if (ours)
        clipboard->clear();
    // Forgotten in either case, so the code does not stay in memory here.
    m_text.clear();
    Q_EMIT expired(ours);
}

} // namespace qv
