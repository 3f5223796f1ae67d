#pragma once

#include "store/LocalStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>

namespace tramelo::store {

// Whose editor a draft is: the computer account, the logged-in trader and
// firm, the session and the bid type (one editor each).
struct DraftKey {
    QString user;
    int trader = 0;
    int firm = 0;
    int session = 0;
    int bidType = 0;
    bool operator==(const DraftKey &) const = default;
};

// One unsent lot: the lot row's own values (a collapsed lot's values as
// they were before the collapse), its sub-rows', whether it was collapsed,
// and its payment-terms record.
struct DraftLot {
    QVector<QVariant> lot;
    QList<QVector<QVariant>> subRows;
    bool collapsed = false;
    QVector<QVariant> terms; // by DraftSnapshot::termsFields; empty when the lot has no record
};

// The unsent rows of one editor, taken on the user-interface thread and
// written elsewhere: values are copied, never shared with the editor.
struct DraftSnapshot {
    DraftKey key;
    QStringList columns;     // the template's field names, in column order
    QStringList termsFields; // the payment-terms table's fields
    QList<DraftLot> lots;
    QDateTime saved;         // UTC
    int rowCount() const;
};

struct DraftInfo {
    DraftKey key;
    int lots = 0;
    int rows = 0;
    QDateTime saved; // UTC
};

// Values keep their types (text, number, whole number, date, flag, null).
QByteArray EncodeDraft(const DraftSnapshot &s);
std::optional<DraftSnapshot> DecodeDraft(const QByteArray &json);

// The drafts table of a store. Each object keeps a connection of its own, so
// it belongs to the thread that uses it. Failures raise StoreError.
class DraftStore {
public:
    explicit DraftStore(std::shared_ptr<LocalStore> store);
    ~DraftStore();

    // The drafts there are (of one trader and firm when given), newest first.
    QList<DraftInfo> list(std::optional<int> trader = {}, std::optional<int> firm = {});
    std::optional<DraftSnapshot> load(const DraftKey &key);
    // Writes the snapshot in place of the key's draft; one without lots
    // removes it (its lots were sent or deleted).
    void save(const DraftSnapshot &s);
    void remove(const DraftKey &key);

private:
    Connection &conn();

    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<Connection> m_conn;
};

} // namespace tramelo::store
