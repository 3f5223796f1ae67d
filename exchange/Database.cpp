/*
 * Wraps one SQLite connection: the constructor opens or creates the file, turns on foreign keys
 * and WAL, and makes sure schema_version exists, and migrate then applies numbered seed scripts
 * compiled in as resources. query, scalar and exec prepare SQL through the local Statement class,
 * bind positional parameters, step it and turn columns into QVariants. Every public method locks
 * the same recursive mutex, so calls that nest on one thread (scalar calling query, transaction
 * calling execScript) lock it again without blocking. transaction counts its nesting depth, so
 * only the outermost call issues BEGIN IMMEDIATE and then COMMIT or ROLLBACK.
 */
#include "exchange/Database.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace tramelo::exchange {

// Linear scan that ignores letters' case; with duplicate names, such as two "id" columns from a
// join, the first index wins.
int ResultSet::column(QStringView name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (QStringView(columns[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// An unknown column, an out-of-range row and an SQL NULL all give a null QVariant, so callers
// cannot tell them apart.
QVariant ResultSet::value(int row, QStringView name) const
{
    const int c = column(name);
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row][c];
}

namespace {

// Appends SQLite's text for the connection's last error and throws Error, so it never returns to
// the caller.
[[noreturn]] void sqlFail(sqlite3 *db, const QString &what)
{
    throw Error(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

// Finalizes its prepared statement when it goes out of scope, including when a later bind or step
// throws.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        // Only the first statement in sql is prepared, because no tail pointer is asked for; the
        // error text quotes at most 120 characters of the whitespace-collapsed SQL.
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            sqlFail(db, QStringLiteral("SQL error in \"%1\"").arg(sql.simplified().left(120)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }

    // Binds by position: list element i goes to parameter i+1, since SQLite numbers parameters
    // from 1. Null or invalid QVariants become SQL NULL, integer and bool types become 64-bit
    // integers (true is 1), and any type not listed is bound as the UTF-8 text of toString().
    void bind(const QVariantList &binds)
    {
        for (int i = 0; i < binds.size(); ++i) {
            const QVariant &v = binds[i];
            const int idx = i + 1;
            int rc = SQLITE_OK;
            if (v.isNull() || !v.isValid()) {
                rc = sqlite3_bind_null(m_stmt, idx);
            } else {
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                case QMetaType::Bool:
                    rc = sqlite3_bind_int64(m_stmt, idx, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(m_stmt, idx, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray b = v.toByteArray();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is
                    // destroyed at the end of this case.
                    rc = sqlite3_bind_blob(m_stmt, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray s = v.toString().toUtf8();
                    rc = sqlite3_bind_text(m_stmt, idx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                sqlFail(m_db, QStringLiteral("Cannot bind parameter %1").arg(idx));
        }
    }

    // True while a row is ready and false when the statement is done; any other result, such as
    // busy after the timeout or a constraint violation, throws.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        sqlFail(m_db, QStringLiteral("SQL error"));
    }

    QVariant columnValue(int i) const
    {
        // Converts by the storage class of the value in the current row, not the declared column
        // type, so one column can yield different QVariant types from row to row.
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(m_stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, i);
        case SQLITE_TEXT:
            // The byte count is passed explicitly, so text with embedded NUL bytes is kept whole.
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                     sqlite3_column_bytes(m_stmt, i));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
        default:
            return {};
        }
    }

    int columnCount() const { return sqlite3_column_count(m_stmt); }
    QString columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

Database::Database(const QString &path)
{
    const QByteArray file = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // A failed open can still allocate a handle that carries the error text. That text is read
    // before the handle is closed, and a null handle means allocation itself failed.
    if (sqlite3_open_v2(file.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("cannot open database %1: %2").arg(path, message));
    }
    // A statement waits up to 5000 ms for another connection's lock before it fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        // Fails here, not later, when the file is not a database.
        execScript(QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;"
                                  "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"));
    } catch (const Error &e) {
        // The handle is closed here because the destructor does not run when a constructor throws.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("cannot use database %1: %2").arg(path, e.message()));
    }
}

Database::~Database()
{
    sqlite3_close(m_db);
}

int Database::version()
{
    // COALESCE makes an empty schema_version read as version 0, so every seed file applies to a
    // fresh database.
    return scalar(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")).toInt();
}

// Each pending file runs in its own transaction together with its version row, so a failing script
// leaves neither its changes nor its version behind, and the next call tries it again. Example:
// stored version 2 and files 0001, 0002 and 0003 run only 0003 and return 3.
int Database::migrate()
{
    std::lock_guard lock(m_mutex);
    // Seed files are named NNNN_description.sql; the number is their version.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)_.*\\.sql$"));
    QList<std::pair<int, QString>> files;
    const QStringList names = QDir(QStringLiteral(":/seed")).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const auto m = numbered.match(name);
        if (m.hasMatch())
            files.append({m.captured(1).toInt(), name});
    }
    // Pairs sort by number first, so "10_x.sql" comes after "9_x.sql" even though the directory
    // lists them by name. Of two files with the same number, only the first by name runs, because
    // current then equals that number.
    std::sort(files.begin(), files.end());
    int current = version();
    for (const auto &[number, name] : files) {
        if (number <= current)
            continue;
        QFile f(QStringLiteral(":/seed/") + name);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot read seed file %1").arg(name));
        const QString script = QString::fromUtf8(f.readAll());
        const int applied = number; // clang 14 cannot capture a structured binding
        transaction([&] {
            execScript(script);
            exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {applied});
        });
        current = number;
    }
    return current;
}

ResultSet Database::query(const QString &sql, const QVariantList &binds)
{
    std::lock_guard lock(m_mutex);
    // st is declared after lock, so the statement is finalized before the mutex is released.
    Statement st(m_db, sql);
    st.bind(binds);
    ResultSet rs;
    // Column names are read before stepping, so an empty result still carries them.
    for (int i = 0; i < st.columnCount(); ++i)
        rs.columns.append(st.columnName(i));
    while (st.step()) {
        QVector<QVariant> row(rs.columns.size());
        for (int i = 0; i < row.size(); ++i)
            row[i] = st.columnValue(i);
        rs.rows.append(std::move(row));
    }
    return rs;
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    const ResultSet rs = query(sql, binds);
    return rs.rows.isEmpty() || rs.columns.isEmpty() ? QVariant() : rs.rows.first().first();
}

int Database::exec(const QString &sql, const QVariantList &binds)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_db, sql);
    st.bind(binds);
    // Steps to completion and discards any rows, so a statement that returns rows is still carried
    // out fully.
    while (st.step()) {
    }
    // Read under the same lock as the statement, so no other thread's statement can change the
    // count in between.
    return sqlite3_changes(m_db);
}

void Database::execScript(const QString &sql)
{
    std::lock_guard lock(m_mutex);
    char *error = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first error; earlier statements
    // stay applied unless a surrounding transaction rolls back.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw Error(QStringLiteral("SQL script failed: %1").arg(message));
    }
}

// The value is that of the connection's latest insert from any thread; callers hold mutex() across
// their insert and this call to get their own row's id.
qint64 Database::lastInsertId()
{
    std::lock_guard lock(m_mutex);
    return sqlite3_last_insert_rowid(m_db);
}

// The mutex stays held for the whole of fn, so other threads' database calls wait until the
// transaction ends. An exception in a nested fn passes up to the outermost call, which rolls back
// everything.
void Database::transaction(const std::function<void()> &fn)
{
    std::lock_guard lock(m_mutex);
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        try {
            fn();
        } catch (...) {
            --m_transactionDepth;
            throw;
        }
        --m_transactionDepth;
        return;
    }
    // IMMEDIATE takes the write lock at once, so contention shows up here as busy instead of at
    // the first write inside fn.
    execScript(QStringLiteral("BEGIN IMMEDIATE"));
    m_transactionDepth = 1;
    try {
        fn();
        // Depth is reset before COMMIT, so a COMMIT that throws still reaches the rollback below
        // with the depth at zero.
        m_transactionDepth = 0;
        execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        m_transactionDepth = 0;
        execScript(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace tramelo::exchange
