#pragma once

#include <QObject>
#include <QString>

namespace qv {

// The title bar of the screens other than the accounts list: a back arrow that closes the
// current screen, the title in the middle, the screen's own action buttons at the end. Only the
// title and the height of the plain bar it wraps are state; the actions are the view's.
class ToolAppBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int toolbarHeight READ toolbarHeight WRITE setToolbarHeight NOTIFY heightChanged)
    Q_PROPERTY(int preferredHeight READ preferredHeight NOTIFY heightChanged)
public:
    // Height of a plain title bar, and what this bar adds to it.
    static constexpr int defaultToolbarHeight = 56;
    static constexpr int extraHeight = 20;

    // `title` is a localisation key or a text; the view looks it up with qsTr, which gives a
    // text that is no key back unchanged.
    explicit ToolAppBar(QString title = {}, QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    int toolbarHeight() const { return m_toolbarHeight; }
    void setToolbarHeight(int height);
    // The room the bar takes at the top of the page.
    int preferredHeight() const { return m_toolbarHeight + extraHeight; }

    // The back arrow: closes the topmost layer, which is the page showing this bar.
    Q_INVOKABLE bool back();

Q_SIGNALS:
    void titleChanged();
    void heightChanged();

private:
    QString m_title;
    int m_toolbarHeight = defaultToolbarHeight;
};

} // namespace qv
