#pragma once

#include <QObject>

namespace qv {

// The row of PIN dots: `count` dots, the first `filled` of them filled. Only lengths live here;
// the digits themselves never reach a view.
class PasswordDotsWidget : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int filled READ filled NOTIFY changed)
public:
    using QObject::QObject;

    int count() const { return m_count; }
    int filled() const { return m_filled; }
    void set(int count, int filled);

Q_SIGNALS:
    void changed();

private:
    int m_count = 0;
    int m_filled = 0;
};

} // namespace qv
