// The stored customer parameters are restored at every start. Whatever the stored text holds,
// the start goes on (a damaged form counts as nothing stored), and what was restored is stored
// again in a form that restores to the same theme.

#include "fuzz_support.h"

#include "task_runner.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QDir>
#include <QTemporaryDir>

using namespace qv;

namespace {
const QString kKey = QStringLiteral("customerparams");

struct Snapshot {
    std::optional<QString> scope, regionId, icon;
    std::optional<qint64> date;
    CustomerTheme theme;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot() {
    return {CustomerParams::scope, CustomerParams::regionId, CustomerParams::icon,
            CustomerParams::date ? std::optional<qint64>(CustomerParams::date->toMSecsSinceEpoch())
                                 : std::nullopt,
            CustomerParams::getTheme()};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The storage file and the logo go to a folder of this run, never the user's.
    static QTemporaryDir home(fuzz::scratchTemplate("qv-fuzz-customer"));
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    SecureKeyValueStorage &storage = CustomerParams::securityStorage();
    test::runTask(storage.write(kKey, QString::fromUtf8(fuzz::bytes(data, size))));
    test::runTask(CustomerParams::init());
    const Snapshot restored = snapshot();
    // init stored what it restored; a second start gives the same.
    test::runTask(CustomerParams::init());
    fuzz::check(snapshot() == restored, "restored customer parameters restore to the same");
    return 0;
}
