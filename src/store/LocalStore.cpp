/*
 * Opens the user's SQLite store file and keeps the program working whatever state the file is in.
 * The constructor runs openOrStartAfresh, which retries openFile while another process holds the
 * file busy or locked. On damage it moves the file and its WAL side files aside with moveAside and
 * opens a fresh one; any other failure leaves m_conn empty with m_notice set. shared hands out one
 * LocalStore per path per process through a map of weak pointers, so a store lives as long as some
 * caller holds it. recoverFromDamage repeats the move-aside-and-reopen path later, under m_mutex.
 */
#include "store/LocalStore.h"

#include "platform/UserFolders.h"
#include "store/ProcessIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <map>

namespace tramelo::store {

namespace {

const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS journal (
    id            INTEGER PRIMARY KEY,
    created       TEXT NOT NULL,            -- UTC, ISO 8601 with milliseconds
    user_name     TEXT NOT NULL,
    trader        INTEGER NOT NULL,
    firm          INTEGER NOT NULL,
    session       INTEGER NOT NULL,
    bid_type      INTEGER NOT NULL,
    market_type   INTEGER NOT NULL,
    good_size     INTEGER NOT NULL,
    goods_number  INTEGER NOT NULL,
    direction     TEXT,
    fingerprint   TEXT NOT NULL,
    row_id        INTEGER,                  -- the editor row's id_good
    sent_num_lot  TEXT,
    owner         TEXT,                     -- the sending process while no outcome is known
    outcome       TEXT NOT NULL DEFAULT 'pending',
    message       TEXT,
    num_lot       TEXT,
    finished      TEXT,
    resolved      INTEGER NOT NULL DEFAULT 0,
    -- What was sent, last: a list reads the columns above without them.
    data_arr      TEXT NOT NULL,            -- JSON array, as sent
    usl_post_arr  TEXT NOT NULL,            -- JSON array, as sent
    fields        TEXT NOT NULL             -- JSON [[id, name, caption], ...] of the template
);
CREATE INDEX IF NOT EXISTS journal_open ON journal (trader, session, fingerprint, outcome);
CREATE INDEX IF NOT EXISTS journal_session ON journal (session, id);
CREATE INDEX IF NOT EXISTS journal_outcome ON journal (outcome, id);
CREATE TABLE IF NOT EXISTS drafts (
    user_name TEXT NOT NULL,
    trader    INTEGER NOT NULL,
    firm      INTEGER NOT NULL,
    session   INTEGER NOT NULL,
    bid_type  INTEGER NOT NULL,
    saved     TEXT NOT NULL,
    lots      INTEGER NOT NULL,
    rows      INTEGER NOT NULL,
    content   TEXT NOT NULL,                -- JSON, see Drafts.cpp
    PRIMARY KEY (user_name, trader, firm, session, bid_type)
);
PRAGMA user_version = 1;
)sql";

// The error's own message becomes the parenthesised reason in the unavailable notice.
QString reasonOf(const StoreError &e)
{
    return e.message();
}

} // namespace

// Shown once a damaged file went to movedTo and a new one was started; arg fills in path and then
// movedTo.
QString StoreTexts::movedAside(const QString &path, const QString &movedTo)
{
    return QStringLiteral("Файл журнала отправки и черновиков %1 повреждён или не открывается. "
                          "Он перенесён в %2, начат новый файл. Прежние записи журнала и черновики "
                          "остались в перенесённом файле.")
        .arg(path, movedTo);
}

// Used when no file could be opened at all; reason is the StoreError's message.
QString StoreTexts::unavailable(const QString &path, const QString &reason)
{
    return QStringLiteral("Файл журнала отправки и черновиков %1 недоступен (%2). Журнал отправки не "
                          "ведётся и черновики не сохраняются; заявки отправляются как обычно.")
        .arg(path, reason);
}

// Used by SendJournal::failed for write errors that are not damage, with the path and the error's
// message.
QString StoreTexts::cannotWriteJournal(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удаётся записать журнал отправки в файл %1 (%2). Заявки отправляются, "
                          "но их отправка в журнал не записывается.")
        .arg(path, reason);
}

// Opening throws no StoreError out of here: openOrStartAfresh catches them and leaves the result
// in m_conn and m_notice.
LocalStore::LocalStore(QString path) : m_path(std::move(path))
{
    openOrStartAfresh();
}

LocalStore::~LocalStore() = default;

// TRAMELO_STORE wins when set and not empty. Otherwise the program's local data folder is used
// when UserFolders knows the platform's local data folder, and the fixed home-relative path is the
// last fallback.
QString LocalStore::defaultPath()
{
    const QString env = qEnvironmentVariable("TRAMELO_STORE");
    if (!env.isEmpty())
        return env;
    // Data that stays on this machine: the XDG data home on Linux,
    // %LOCALAPPDATA% on Windows.
    if (!UserFolders::localAppData().isEmpty())
        return UserFolders::programLocalData() + QStringLiteral("/store.sqlite");
    return QDir::homePath() + QStringLiteral("/.local/share/tramelo/store.sqlite");
}

std::shared_ptr<LocalStore> LocalStore::shared(const QString &path)
{
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<LocalStore>> stores;
    // An empty path means the default, so shared() and shared(defaultPath()) give the same store.
    const QString p = path.isEmpty() ? defaultPath() : path;
    // The lock is held across construction, so two threads asking for one path cannot open the
    // file twice.
    std::lock_guard lock(mutex);
    // operator[] inserts an empty weak_ptr for a path not seen before. lock() on it, or on one
    // whose store was released, gives null, and a new store then takes the slot.
    if (auto s = stores[p].lock())
        return s;
    auto s = std::make_shared<LocalStore>(p);
    stores[p] = s;
    return s;
}

Connection &LocalStore::connection()
{
    if (!m_conn)
        throw StoreError(14 /* SQLITE_CANTOPEN */, m_notice);
    return *m_conn;
}

std::unique_ptr<Connection> LocalStore::connect() const
{
    // Unlike the main connection, which openFile leaves at synchronous FULL, this one runs at
    // NORMAL. It does no folder, schema or check steps, so it relies on openFile having run on the
    // file.
    auto c = Connection::open(m_path, false);
    c->exec("PRAGMA synchronous = NORMAL");
    return c;
}

void LocalStore::openFile()
{
    const QFileInfo info(m_path);
    QDir dir = info.absoluteDir();
    // The folder is made private only when created here; an existing folder keeps its modes.
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral(".")))
            throw StoreError(14, QStringLiteral("папку %1 не удаётся создать").arg(dir.path()));
        makeFolderPrivate(dir.path());
    }
    // Runs before SQLite opens the path, so on Linux a missing file is first created with mode
    // 0600 and the WAL and shared-memory files take that mode.
    makeFilePrivate(m_path);
    auto conn = Connection::open(m_path, true);
    // Reading the schema finds a file that is no database.
    conn->exec("PRAGMA journal_mode = WAL");
    Statement version = conn->prepare("PRAGMA user_version");
    // A fresh file reads as version 0 and gets the schema. A number above kSchemaVersion stops
    // opening rather than writing into a newer layout.
    const int v = version.next() ? int(version.integer(0)) : 0;
    if (v > kSchemaVersion)
        throw StoreError(14, QStringLiteral("файл записан более новой версией программы"));
    if (v < kSchemaVersion)
        conn->exec(kSchema);
    // A whole check would read every page of a large journal at each start;
    // the pages every start needs are read instead, and damage met later is
    // handled where it shows (recoverFromDamage).
    conn->prepare("SELECT max(id), count(*) FROM journal").run();
    conn->prepare("SELECT count(*) FROM drafts").run();
    // An entry that was committed survives a crash or a power cut.
    conn->exec("PRAGMA synchronous = FULL");
    m_conn = std::move(conn);
}

void LocalStore::moveAside()
{
    // Local time to the second. Moves within the same second get -2, -3 and so on from the loop:
    // if store.sqlite.damaged-STAMP exists, the next is store.sqlite.damaged-STAMP-2.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // A failed rename throws before m_movedTo changes.
    if (!QFile::rename(m_path, target))
        throw StoreError(14, QStringLiteral("повреждённый файл не удаётся перенести"));
    // The write-ahead log and its index belong to the old file.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    // Set only once the main file has moved, so movedTo() stays empty when nothing was moved.
    m_movedTo = target;
}

bool LocalStore::recoverFromDamage()
{
    std::lock_guard lock(m_mutex);
    // The old connection is dropped first, so SQLite no longer holds the file that is about to be
    // renamed.
    m_conn.reset();
    try {
        moveAside();
        openFile();
        m_notice = StoreTexts::movedAside(m_path, m_movedTo);
        return true;
    } catch (const StoreError &e) {
        // openFile may fail after moveAside succeeded. The store then stays closed, and m_movedTo
        // still names the moved file.
        m_conn.reset();
        m_notice = StoreTexts::unavailable(m_path, reasonOf(e));
        return false;
    }
}

void LocalStore::openOrStartAfresh()
{
    try {
        // Another program of the user creating the same store (or switching
        // it to WAL) holds it for a moment; SQLite does not wait for that.
        for (int attempt = 0;; ++attempt) {
            try {
                openFile();
                return;
            } catch (const StoreError &e) {
                m_conn.reset();
                // The low byte of an extended SQLite code is its primary code; for example, 517 &
                // 0xff = 5.
                const int primary = e.code() & 0xff;
                if ((primary != 5 /* SQLITE_BUSY */ && primary != 6 /* SQLITE_LOCKED */) || attempt >= 100)
                    throw;
                QThread::msleep(50);
            }
        }
    } catch (const StoreError &e) {
        m_conn.reset();
        // Only an error reported as damage goes on to moving the file aside. Any other failure,
        // including one still busy after all retries, leaves the store closed with the unavailable
        // notice.
        if (!e.damaged()) {
            m_notice = StoreTexts::unavailable(m_path, reasonOf(e));
            return;
        }
    }
    // Reached only when the outer catch saw damage, since a successful open returns from inside
    // the loop.
    try {
        moveAside();
        openFile();
        m_notice = StoreTexts::movedAside(m_path, m_movedTo);
    } catch (const StoreError &e) {
        m_conn.reset();
        m_notice = StoreTexts::unavailable(m_path, reasonOf(e));
    }
}

} // namespace tramelo::store
