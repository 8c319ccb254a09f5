#pragma once

// A stand-in service with its relay, a private bus with a recording notification service, an
// empty phone and a navigator with the list as its root page. Shared by the push service tests,
// the end-to-end test and the push benchmark; users link qv_standin and qv_test_dbus.

#include "private_bus.h"
#include "recording_notifications.h"
#include "standin_fixture.h"

#include "domain/push_service.h"
#include "domain/request_sheet.h"
#include "navigation/navigator.h"
#include "tools/standin/relay.h"

#include <memory>

namespace qv::test {

inline Json signInFrame(const QString &requestId, const std::string &accountId, const char *ttl = "30") {
    return Json{{"Data",
                 {{"RequestId", requestId.toStdString()},
                  {"AccountId", accountId},
                  {"TTL", ttl},
                  {"Message", "Sign-in to the portal"},
                  {"Name", "Portal"}}}};
}

class PushFixture : public StandInFixture {
public:
    bool startBus() {
        if (!bus.start())
            return false;
        notifications = std::make_unique<RecordingNotifications>(bus.address());
        return notifications->isRegistered();
    }

    void startAll() {
        start();
        relay = std::make_unique<standin::Relay>(standIn->certificates());
        relay->attach(*standIn);
        relay->exportEnvironment();
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        navigator->open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
        notifications->notifyCalls.clear();
        notifications->closedIds.clear();
        notifications->reply = RecordingNotifications::Reply::Normal;
        notifications->notifyDelayMs = 0;
        notifications->closeDelayMs = 0;
    }

    void stopAll() {
        service.reset();
        // Calls still waiting on the deleted notification client end from the event loop; without
        // a turn of it after the last test they would stay suspended until the process ends.
        QTest::qWait(20);
        bloc.reset();
        Navigator::setInstance(nullptr);
        navigator.reset();
        relay.reset();
        stop();
    }

    // A push service with short timers on its own controller.
    PushService &makeService() {
        bloc = std::make_unique<AccountBloc>();
        service = std::make_unique<PushService>(bloc.get());
        service->defaultExpiry = std::chrono::seconds(5);
        service->preDecidedExpiry = std::chrono::milliseconds(300);
        return *service;
    }

    // A service connected to the relay under the stored `token`. Failures show in the caller's
    // checks.
    PushService &connected() {
        store(QStringLiteral("androidPushClientToken"), token);
        PushService &s = makeService();
        runTask(s.initialise(nullptr));
        (void)QTest::qWaitFor([&] { return relay->connectionCount(token) == 1 && s.isConnected; }, 5000);
        return s;
    }

    // A sheet open for a fresh pushed request of a seeded account; returns the notification id.
    qint64 openSheet(PushService &s, const standin::AccountInfo &account, const QString &requestId) {
        relay->sendFrame(token, QByteArray::fromStdString(signInFrame(requestId, account.accountId).dump()));
        (void)QTest::qWaitFor([&] { return topSheet() && s.shownRequestId == requestId && s.notificationId; },
                              5000);
        return s.notificationId.value_or(-1);
    }

    RequestSheet *topSheet() const {
        Route *top = navigator->top();
        return top ? qobject_cast<RequestSheet *>(top->screen()) : nullptr;
    }

    std::vector<standin::Decision> decisions() const { return standIn->ru().service().decisions(); }

    const QString token = QStringLiteral("tok-stored");
    PrivateBus bus;
    std::unique_ptr<RecordingNotifications> notifications;
    std::unique_ptr<standin::Relay> relay;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<AccountBloc> bloc;
    std::unique_ptr<PushService> service;
};

} // namespace qv::test
