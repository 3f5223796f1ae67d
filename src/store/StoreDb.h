#pragma once

#include "platform/Errors.h"

#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tramelo::store {

// A failure of the local store's database; code is SQLite's extended result code.
class StoreError : public Error {
public:
    StoreError(int code, const QString &message) : Error(message), m_code(code) {}
    int code() const { return m_code; }
    // The file is not a database or its content is damaged.
    bool damaged() const;

private:
    int m_code;
};

class Statement;

// One connection to an SQLite file; belongs to one thread at a time.
class Connection {
public:
    // Opens (creating when asked) the file; raises StoreError.
    static std::unique_ptr<Connection> open(const QString &path, bool create);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs statements without parameters; raises StoreError.
    void exec(const char *sql);
    Statement prepare(const char *sql);
    qint64 lastInsertId() const;
    int changes() const;
    bool readOnly() const;
    bool inTransaction() const;
    sqlite3 *handle() const { return m_db; }

private:
    explicit Connection(sqlite3 *db) : m_db(db) {}
    sqlite3 *m_db = nullptr;
};

// A prepared statement; parameters count from 1, columns from 0. Values map
// to SQLite's types: null, integers (int, qint64, bool), doubles and text.
class Statement {
public:
    Statement(Connection &c, sqlite3_stmt *s) : m_conn(&c), m_stmt(s) {}
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    ~Statement();

    Statement &bind(int i, const QVariant &v);
    // Steps once: true while a row is there; raises StoreError on failure.
    bool next();
    // Steps to the end (a statement without rows).
    void run();
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QVariant value(int column) const;

private:
    Connection *m_conn;
    sqlite3_stmt *m_stmt;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when not committed.
class Transaction {
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    void commit();

private:
    Connection &m_conn;
    bool m_done = false;
};

} // namespace tramelo::store
