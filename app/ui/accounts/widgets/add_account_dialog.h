#pragma once

#include "platform/plugins/camera/camera.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

class AccountBloc;

// The add-account choice: scan a QR code, type a code, or enter a key or link as text. The dialog only
// answers; run() opens the chosen screen.
class AddAccountDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCamera READ hasCamera CONSTANT)
public:
    static constexpr const char *viewName = "AddAccountDialog";
    // The dialog's answers.
    static constexpr const char *scanAnswer = "QR";
    static constexpr const char *noCameraAnswer = "END";
    static constexpr const char *codeAnswer = "Code";
    static constexpr const char *textAnswer = "Text";

    explicit AddAccountDialog(bool hasCamera, QObject *parent = nullptr);
    bool hasCamera() const { return m_hasCamera; }

    // The scan option: "QR" when there is a camera, else "END".
    Q_INVOKABLE void chooseScan();
    // The typed-code option: "Code".
    Q_INVOKABLE void chooseCode();
    // The key-or-link option: "Text".
    Q_INVOKABLE void chooseText();

    // Shows the dialog; its answer, or the empty text when it was dismissed.
    static QCoro::Task<QString> ask(bool hasCamera);

    // The whole choice: the dialog, then for "QR" the scan screen with the first camera, for
    // "Code" the enter-code screen with the stored push token (or none), for "Text" the screen
    // taking a pasted link or a typed key. The opened screen is not waited for.
    static QCoro::Task<void> run(QList<camera::CameraDescription> cameras, QPointer<AccountBloc> bloc);

private:
    void answer(const char *text);
    bool m_hasCamera;
};

} // namespace qv
