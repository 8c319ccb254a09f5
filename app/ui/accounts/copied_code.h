#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace qv {

// A one-time code put on the clipboard leaves it again after a while, so it does not wait there
// for whatever is pasted next; text that something else has put there since is left alone.
// One per process: the clearing outlives the page the code was copied on.
class CopiedCode : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLifetime{30'000};

    static CopiedCode &instance();

    // Puts `text` on the clipboard and starts its lifetime (again, for a second copy).
    void copy(const QString &text);
    // How long a copied code stays; tests shorten it.
    void setLifetime(std::chrono::milliseconds lifetime);
    bool isPending() const { return m_timer.isActive(); }

Q_SIGNALS:
    // The lifetime ended; `cleared` says whether the code was still there and was removed.
    void expired(bool cleared);

private:
    explicit CopiedCode(QObject *parent);
    void clearIfUnchanged();

    QTimer m_timer;
    QString m_text;
};

} // namespace qv
