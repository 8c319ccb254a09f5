// Cost of one storage write (whole map re-encrypted and saved durably) and of a read after the
// first load, for 10, 100 and 1000 service accounts. Beside the write stands its floor: the same
// map serialised, encrypted and written durably once with the same primitives (nlohmann JSON,
// OpenSSL EVP, write + fsync + rename) and none of the storage class around them.

#include "task_runner.h"

#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "platform/plugins/secure_storage/storage_file.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/json_functions.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;

namespace {

const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");

// About fifteen settings plus three keys per service account, shaped like the real ones.
Json sampleMap(int accounts) {
    Json map = Json::object();
    for (const char *k :
         {"ver", "lang", "customerparams", "userPassword", "androidPushClientToken", "androidPushService",
          "ClientTokenUpdated", "deadAccounts", "lastactivereq", "approvedId", "declinedId", "deviceId",
          "deviceIdkz", "deviceIddev", "biometricsPermission"})
        map[k] = std::string(24, 'v');
    for (int i = 0; i < accounts; ++i) {
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        map[id] = std::string(43, 'k') + "=";
        map["otpKey" + id] = std::string(32, 'A');
        map["lastRefresh" + id] = "1717171717171";
    }
    return map;
}

QString prepareFile(const QTemporaryDir &dir, int accounts) {
    const QString path = dir.path() + QStringLiteral("/.store.json");
    const std::string text = sampleMap(accounts).dump();
    storage_file::replaceAtomically(
        path, storage_file::seal(storage_file::deriveCipher(kSecret), QByteArray::fromStdString(text)));
    return path;
}

// The floor: one durable write of the map with the bare primitives.
class Floor {
public:
    Floor(const QTemporaryDir &dir, int accounts)
        : m_path(QFile::encodeName(dir.path() + QStringLiteral("/.floor.json")))
        , m_temporary(m_path + ".tmp")
        , m_folder(QFile::encodeName(dir.path()))
        , m_map(sampleMap(accounts))
        , m_cipher(storage_file::deriveCipher(kSecret))
        , m_ctx(EVP_CIPHER_CTX_new()) {}
    ~Floor() { EVP_CIPHER_CTX_free(m_ctx); }

    bool write(const char *value) {
        m_map["ClientTokenUpdated"] = value;
        std::string text = m_map.dump();
        const size_t pad = 16 - text.size() % 16;
        text.append(pad, char(pad));
        m_sealed.resize(text.size());
        m_base64.resize(4 * ((text.size() + 2) / 3) + 1);
        int n = 0;
        EVP_EncryptInit_ex(m_ctx, EVP_aes_256_ctr(), nullptr, m_cipher.key.data(), m_cipher.counter.data());
        EVP_EncryptUpdate(m_ctx, m_sealed.data(), &n, reinterpret_cast<const unsigned char *>(text.data()),
                          int(text.size()));
        const int length = EVP_EncodeBlock(m_base64.data(), m_sealed.data(), n);
        const int fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool ok = ::write(fd, m_base64.data(), size_t(length)) == length && ::fsync(fd) == 0;
        ::close(fd);
        ::rename(m_temporary.constData(), m_path.constData());
        const int dfd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dfd);
        ::close(dfd);
        return ok;
    }

private:
    QByteArray m_path;
    QByteArray m_temporary;
    QByteArray m_folder;
    Json m_map;
    storage_file::Cipher m_cipher;
    EVP_CIPHER_CTX *m_ctx;
    std::vector<unsigned char> m_sealed;
    std::vector<unsigned char> m_base64;
};

// Per size: the storage write's and the floor's times (µs), taken in alternation so that both
// see the same disk and the same load from the rest of the machine.
std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> g_samples;

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Write(benchmark::State &state) {
    QTemporaryDir dir;
    SecureStoragePlugin plugin(prepareFile(dir, int(state.range(0))));
    plugin.setSecret(kSecret);
    test::runTask(plugin.read(QStringLiteral("ver"))); // first load, outside the timing
    Floor floor(dir, int(state.range(0)));
    auto &[writes, floors] = g_samples[std::to_string(state.range(0))];
    using Clock = std::chrono::steady_clock;
    int i = 0;
    for (auto _ : state) {
        const bool odd = ++i % 2;
        const auto t0 = Clock::now();
        test::runTask(plugin.write(QStringLiteral("ClientTokenUpdated"),
                                   odd ? QStringLiteral("true") : QStringLiteral("false")));
        const auto t1 = Clock::now();
        if (!floor.write(odd ? "true" : "false"))
            state.SkipWithError("floor write failed");
        const auto t2 = Clock::now();
        const double write = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(write);
        writes.push_back(write * 1e6);
        floors.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    state.counters["floor_us"] = median(floors);
}

void BM_Read(benchmark::State &state) {
    QTemporaryDir dir;
    SecureStoragePlugin plugin(prepareFile(dir, int(state.range(0))));
    plugin.setSecret(kSecret);
    SecureKeyValueStorage storage(&plugin);
    test::runTask(storage.read(QStringLiteral("ver")));
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(storage.read(QStringLiteral("androidPushClientToken"))));
}

BENCHMARK(BM_Write)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Repetitions(5)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_Read)->Arg(10)->Arg(100)->Arg(1000)->Repetitions(7)->Unit(benchmark::kMicrosecond);

// Keeps the console output and collects the read medians for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::pair<std::string, std::string>, double> medians; // (benchmark, size) -> µs

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[{run.run_name.function_name, run.run_name.args}] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nmedian per operation, microseconds (goal: write within 1.5x of its floor)\n");
    std::printf("%9s %12s %12s %7s %12s\n", "accounts", "write", "floor", "ratio", "read");
    for (const char *size : {"10", "100", "1000"}) {
        const double write = median(g_samples[size].first);
        const double floor = median(g_samples[size].second);
        const double read = reporter.medians[{"BM_Read", size}];
        std::printf("%9s %12.1f %12.1f %6.2fx %12.3f\n", size, write, floor, floor > 0 ? write / floor : 0.0,
                    read);
    }
    return 0;
}
