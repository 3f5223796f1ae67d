/*
 * Wraps SQLite's C interface in three types and turns every failing result into a thrown
 * StoreError carrying SQLite's extended code and message. A Connection is opened first and
 * prepares Statements, each of which keeps a pointer back to it so that its failures can read the
 * connection's error text. A Transaction takes the write lock when it is built and rolls back in
 * its destructor unless commit() succeeded, so an exception thrown between the two leaves no
 * half-written change.
 */
#include "store/StoreDb.h"

#include <sqlite3.h>

namespace tramelo::store {

namespace {

// Prefers the connection's own extended code and message. A null handle, as when opening could not
// allocate one, falls back to the generic text for rc.
[[noreturn]] void fail(sqlite3 *db, int rc)
{
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw StoreError(db ? sqlite3_extended_errcode(db) : rc, text);
}

} // namespace

bool StoreError::damaged() const
{
    // Extended codes keep the primary code in their low 8 bits: for example SQLITE_CORRUPT_INDEX,
    // 779 (11 | 3<<8), masks to 11, which is SQLITE_CORRUPT.
    const int primary = m_code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::unique_ptr<Connection> Connection::open(const QString &path, bool create)
{
    sqlite3 *db = nullptr;
    // NOMUTEX drops SQLite's per-connection locking, so a connection must stay on one thread at a
    // time. Without CREATE, a missing file fails here.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // sqlite3_open_v2 may return a handle even on failure. Its code and message are read before
    // closing it, because they are lost afterwards.
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw StoreError(code, text);
    }
    // Without this, StoreError::code would hold only primary codes.
    sqlite3_extended_result_codes(db, 1);
    // Another program of the same user may be writing: wait for it a while.
    sqlite3_busy_timeout(db, 10000);
    return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
}

// The message filled into error is freed unread; fail takes the same text from the connection.
void Connection::exec(const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

Statement Connection::prepare(const char *sql)
{
    sqlite3_stmt *s = nullptr;
    // A length of -1 reads up to the terminating NUL; only the first statement in sql is compiled.
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
    return Statement(*this, s);
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

bool Connection::inTransaction() const
{
    // Autocommit is off only while an explicit BEGIN is open.
    return sqlite3_get_autocommit(m_db) == 0;
}

bool Connection::readOnly() const
{
    // Returns -1 when there is no "main" database, so only an exact 1 counts as read-only.
    return sqlite3_db_readonly(m_db, "main") == 1;
}

Statement::Statement(Statement &&other) noexcept : m_conn(other.m_conn), m_stmt(other.m_stmt)
{
    // The moved-from object finalizes a null pointer, which SQLite treats as a no-op.
    other.m_stmt = nullptr;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int i, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, i);
    } else {
        // Int, LongLong, UInt and Bool become 64-bit integers (true gives 1). Every other type,
        // ULongLong included, is bound as the text of its toString().
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, i, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, i, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is destroyed at the end
            // of this block.
            rc = sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(m_conn->handle(), rc);
    return *this;
}

bool Statement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing, so that the statement can be stepped again from the start.
    sqlite3_reset(m_stmt);
    fail(m_conn->handle(), rc);
}

void Statement::run()
{
    while (next()) {
    }
}

void Statement::reset()
{
    // reset alone keeps the bound values; clearing them sets every parameter back to NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The byte count is taken after sqlite3_column_text, so it is the UTF-8 length. A NULL column
    // gives a null QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QVariant Statement::value(int column) const
{
    // The storage type of this row's value decides, not the column's declared type; a BLOB falls
    // through to text.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return integer(column);
    case SQLITE_FLOAT: return real(column);
    default: return text(column);
    }
}

Transaction::Transaction(Connection &c) : m_conn(c)
{
    // IMMEDIATE takes the write lock now, so a competing writer is waited for (up to the busy
    // timeout) or fails here rather than at the first write.
    m_conn.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // Calls SQLite directly and ignores the result, so that the destructor never throws.
    if (!m_done)
        sqlite3_exec(m_conn.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    // m_done is set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
    m_conn.exec("COMMIT");
    m_done = true;
}

} // namespace tramelo::store
