#pragma once

#include "store/StoreDb.h"

#include <QString>

#include <memory>
#include <mutex>

namespace tramelo::store {

// The program's own file of one user: the journal of sends and the editors'
// drafts, in SQLite (WAL). Opening never fails the caller: a file that is
// not a database or is damaged is moved aside and a new one started; a store
// that cannot be had at all (no room, no right to write) leaves the program
// working without it. Either way notice() holds the Russian text to show.
// The file and its folder are the user's alone (modes 0600 and 0700).
class LocalStore {
public:
    // The store at path (created when missing).
    explicit LocalStore(QString path);
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // The user's store: TRAMELO_STORE when set, else "store.sqlite" in
    // Tramelo's folder of the user's local data ($XDG_DATA_HOME/tramelo, else
    // ~/.local/share/tramelo; %LOCALAPPDATA%\Tramelo on Windows).
    static QString defaultPath();
    // One store per file for the whole process, opened on first use.
    static std::shared_ptr<LocalStore> shared(const QString &path = {});

    const QString &path() const { return m_path; }
    bool isOpen() const { return bool(m_conn); }
    // What the user must be told about opening (moved aside, unavailable);
    // empty when all went well.
    const QString &notice() const { return m_notice; }
    // Where a damaged file went; empty when none was moved.
    const QString &movedTo() const { return m_movedTo; }

    // The connection of the thread that opened the store. Raises StoreError
    // when the store is not open.
    Connection &connection();
    // Another connection to the same file, for another thread.
    std::unique_ptr<Connection> connect() const;

    // Damage found while using the store: the file is moved aside and a new
    // one started (notice() says so); false when no new one could be had.
    // Connections made by connect() must be made anew afterwards.
    bool recoverFromDamage();

    static constexpr int kSchemaVersion = 1;

private:
    void openOrStartAfresh();
    void openFile();
    void moveAside();

    QString m_path;
    QString m_notice;
    QString m_movedTo;
    std::unique_ptr<Connection> m_conn;
    std::mutex m_mutex;
};

// Texts of the store.
struct StoreTexts {
    static QString movedAside(const QString &path, const QString &movedTo);
    static QString unavailable(const QString &path, const QString &reason);
    static QString cannotWriteJournal(const QString &path, const QString &reason);
};

} // namespace tramelo::store
