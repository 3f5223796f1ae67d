#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <mutex>

struct sqlite3;

namespace tramelo::exchange {

// Rows of one query: column names and values (null QVariant for SQL NULL;
// integers as qint64, reals as double, text as QString, blobs as QByteArray).
struct ResultSet {
    QStringList columns;
    QList<QVector<QVariant>> rows;

    int column(QStringView name) const; // letters' case ignored; -1 when absent
    QVariant value(int row, QStringView column) const;
    bool isEmpty() const { return rows.isEmpty(); }
};

// The exchange's state in SQLite. Created from the versioned seed files under
// exchange/seed/ (compiled in as resources) at first start; every file whose
// number is above the stored version is applied in order. All access is
// serialised: the HTTP server runs handlers on several threads.
class Database {
public:
    // path may be ":memory:". Raises Error when the file cannot be opened or
    // is not a database.
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Applies the seed files not yet applied; returns the resulting version.
    int migrate();
    int version();

    ResultSet query(const QString &sql, const QVariantList &binds = {});
    // First column of the first row; null when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Runs a statement; returns the number of rows changed.
    int exec(const QString &sql, const QVariantList &binds = {});
    // Runs a script of several statements without binds.
    void execScript(const QString &sql);
    qint64 lastInsertId();

    // Runs fn inside one transaction (rolled back when it throws). Calls nest:
    // an inner call joins the outer transaction.
    void transaction(const std::function<void()> &fn);

    // Serialises compound work of one request (several statements that must
    // see each other's effects without interleaving).
    std::recursive_mutex &mutex() { return m_mutex; }

private:
    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    int m_transactionDepth = 0;
};

} // namespace tramelo::exchange
