#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace qv {

// The action sheet that confirms the deletion of an account: one destructive action and a
// cancel button. Used by the OTP screen and by the rows of dead accounts.
class DeleteAccountSheet : public QObject {
    Q_OBJECT
public:
    static constexpr const char *viewName = "DeleteAccountSheet";
    static constexpr const char *deleteAnswer = "delete";

    using QObject::QObject;

    // The destructive action: closes the sheet with the delete answer.
    Q_INVOKABLE void remove();
    // Closes the sheet without an answer.
    Q_INVOKABLE void cancel();

    // Shows the sheet; true when the user chose to delete (false for cancel, a tap outside,
    // or when there is no screen stack to show it on).
    static QCoro::Task<bool> ask();
};

} // namespace qv
