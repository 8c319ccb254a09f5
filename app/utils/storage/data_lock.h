#pragma once

#include <QString>

#include <optional>

namespace qv {

// "One process owns the data": the storage file and the database are single-writer, so the app
// and our tools take this lock before touching them. The lock is an advisory lock on an open
// lock file: the system drops it when its holder dies, however that happens, so a lock file left
// behind, empty or garbled never blocks anyone. The file keeps QLockFile's layout (process id,
// application, host), which older builds read.
class DataLock {
public:
    // A lock file in `directory`, by default the storage directory.
    explicit DataLock(QString directory = {});
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    static constexpr const char *fileName = ".quorvant.lock";

    enum class Status { Acquired, Held, CannotWrite };

    // Takes the lock without waiting: Held when another process (or another DataLock of this
    // process) holds it, CannotWrite when the lock file cannot be made (a read-only folder, a
    // full disk); errorString() then says why.
    Status acquire();
    bool tryAcquire() { return acquire() == Status::Acquired; }
    bool isHeld() const { return m_fd >= 0; }
    void release();

    // Process id recorded in the lock file, when there is one.
    std::optional<qint64> holderPid() const;
    QString filePath() const { return m_path; }
    QString errorString() const { return m_error; }

    // While another process holds the data, this process keeps off it altogether: a store read
    // now would be kept in memory, made stale by the holder's saves, and a later save of ours
    // would undo theirs. The store and the database refuse every use while `reason` (who holds
    // the data) is set; none lets them be used again.
    static void keepOff(std::optional<QString> reason);
    static std::optional<QString> keptOff();

    // How old a lock file without a live holder must be before it is taken over: a process that
    // has just created it is still writing its record.
    static constexpr int kRecordGraceSeconds = 5;

private:
    bool holderLives() const;

    QString m_path;
    QString m_error;
    int m_fd = -1;
};

} // namespace qv
