#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace qv {

// "One process owns the data": the storage file and the database are single-writer, so the app
// and our tools take this lock before touching them. The lock of a process that died is taken
// over; a live holder keeps it however long it runs.
class DataLock {
public:
    // A lock file in `directory`, by default the storage directory.
    explicit DataLock(QString directory = {});
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    static constexpr const char *fileName = ".quorvant.lock";

    // Takes the lock without waiting; false when another process (or another DataLock of this
    // process) holds it or the file cannot be made.
    bool tryAcquire();
    bool isHeld() const;
    void release();

    // Process id recorded in the lock file, when there is one.
    std::optional<qint64> holderPid() const;
    QString filePath() const { return m_path; }

    // How old a lock file without a live holder must be before it is taken over: a process that
    // has just created it is still writing its record.
    static constexpr int kRecordGraceSeconds = 5;

private:
    bool holderLives() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace qv
