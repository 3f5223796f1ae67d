/*
 * Serialises an editor's unsent lots to compact JSON and keeps them in the drafts table of a local
 * store, addressed by the five key columns. EncodeDraft writes each lot as a rows array, lot row
 * first and its sub-rows after it, together with its collapsed flag and terms. DecodeDraft reads
 * that shape back. The key and save time travel in table columns, not in the JSON, and load puts
 * them back. DraftStore opens its connection on first use and keeps it.
 */
#include "store/Drafts.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tramelo::store {

namespace {

// Text and numbers are plain JSON; other types are tagged objects so that
// they come back as the same type.
QJsonValue encodeValue(const QVariant &v)
{
    // Null and invalid values both become JSON null, and decodeValue returns null as an invalid
    // QVariant.
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // Whole numbers are kept as decimal text because decodeValue turns every JSON number into a
    // double: 9007199254740993 would come back as 9007199254740992.
    case QMetaType::ULongLong: return QJsonObject{{QStringLiteral("i"), QString::number(v.toLongLong())}};
    case QMetaType::QDate: return QJsonObject{{QStringLiteral("d"), v.toDate().toString(Qt::ISODate)}};
    case QMetaType::QDateTime: return QJsonObject{{QStringLiteral("dt"), v.toDateTime().toString(Qt::ISODateWithMs)}};
    // Any other type is stored as its text and comes back as a QString.
    default: return v.toString();
    }
}

QVariant decodeValue(const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::String: return j.toString();
    case QJsonValue::Double: return j.toDouble();
    case QJsonValue::Bool: return j.toBool();
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        if (o.contains(QStringLiteral("i"))) {
            const qlonglong n = o.value(QStringLiteral("i")).toString().toLongLong();
            // Values that fit an int come back as int and larger ones as qlonglong: "5000000000"
            // exceeds INT_MAX and stays 64-bit.
            return n >= INT_MIN && n <= INT_MAX ? QVariant(int(n)) : QVariant(n);
        }
        if (o.contains(QStringLiteral("d")))
            return QDate::fromString(o.value(QStringLiteral("d")).toString(), Qt::ISODate);
        if (o.contains(QStringLiteral("dt")))
            return QDateTime::fromString(o.value(QStringLiteral("dt")).toString(), Qt::ISODateWithMs);
        // An object with none of the tags decodes, like arrays and null, to an invalid QVariant.
        return {};
    }
    default: return {};
    }
}

QJsonArray encodeRow(const QVector<QVariant> &row)
{
    QJsonArray a;
    for (const QVariant &v : row)
        a.append(encodeValue(v));
    return a;
}

QVector<QVariant> decodeRow(const QJsonArray &a)
{
    QVector<QVariant> row;
    row.reserve(a.size());
    for (const QJsonValue &v : a)
        row.append(decodeValue(v));
    return row;
}

// Converting to UTC first gives every stored time one zone and format, so the text order used by
// ORDER BY saved follows time order.
QString isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

int DraftSnapshot::rowCount() const
{
    // Each lot counts itself plus its sub-rows: lots with 3 and 0 sub-rows give 4 + 1 = 5.
    int n = 0;
    for (const DraftLot &l : lots)
        n += 1 + int(l.subRows.size());
    return n;
}

QByteArray EncodeDraft(const DraftSnapshot &s)
{
    QJsonArray lots;
    for (const DraftLot &l : s.lots) {
        QJsonArray rows;
        // The lot row must stay first, because DecodeDraft treats element 0 as the lot and the
        // rest as sub-rows.
        rows.append(encodeRow(l.lot));
        for (const auto &sub : l.subRows)
            rows.append(encodeRow(sub));
        lots.append(QJsonObject{{QStringLiteral("collapsed"), l.collapsed},
                                {QStringLiteral("rows"), rows},
                                {QStringLiteral("terms"), encodeRow(l.terms)}});
    }
    // The version number is written, but DecodeDraft does not read it.
    const QJsonObject o{{QStringLiteral("version"), 1},
                        {QStringLiteral("columns"), QJsonArray::fromStringList(s.columns)},
                        {QStringLiteral("terms_fields"), QJsonArray::fromStringList(s.termsFields)},
                        {QStringLiteral("lots"), lots}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DraftSnapshot> DecodeDraft(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Malformed JSON, or a top-level value that is not an object, yields nullopt; missing keys
    // inside the object just leave empty lists.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    DraftSnapshot s;
    for (const QJsonValue &v : o.value(QStringLiteral("columns")).toArray())
        s.columns.append(v.toString());
    for (const QJsonValue &v : o.value(QStringLiteral("terms_fields")).toArray())
        s.termsFields.append(v.toString());
    for (const QJsonValue &lv : o.value(QStringLiteral("lots")).toArray()) {
        const QJsonObject lo = lv.toObject();
        const QJsonArray rows = lo.value(QStringLiteral("rows")).toArray();
        // A lot with no rows has no lot row to decode, so it is dropped.
        if (rows.isEmpty())
            continue;
        DraftLot l;
        l.collapsed = lo.value(QStringLiteral("collapsed")).toBool();
        l.lot = decodeRow(rows.at(0).toArray());
        for (qsizetype i = 1; i < rows.size(); ++i)
            l.subRows.append(decodeRow(rows.at(i).toArray()));
        l.terms = decodeRow(lo.value(QStringLiteral("terms")).toArray());
        s.lots.append(l);
    }
    return s;
}

DraftStore::DraftStore(std::shared_ptr<LocalStore> store) : m_store(std::move(store)) {}

DraftStore::~DraftStore() = default;

Connection &DraftStore::conn()
{
    // The connection is opened lazily on the first query and reused after that. A store that is
    // not open raises StoreError with its notice, and a later call tries again.
    if (!m_conn) {
        if (!m_store->isOpen())
            throw StoreError(14, m_store->notice());
        m_conn = m_store->connect();
    }
    return *m_conn;
}

QList<DraftInfo> DraftStore::list(std::optional<int> trader, std::optional<int> firm)
{
    QString sql = QStringLiteral("SELECT user_name, trader, firm, session, bid_type, saved, lots, rows FROM drafts");
    QStringList where;
    // Placeholders are added and bound in the same order, so when only firm is given it binds to
    // position 1.
    if (trader)
        where.append(QStringLiteral("trader = ?"));
    if (firm)
        where.append(QStringLiteral("firm = ?"));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY saved DESC");
    Statement s = conn().prepare(sql.toUtf8().constData());
    int i = 1;
    if (trader)
        s.bind(i++, *trader);
    if (firm)
        s.bind(i++, *firm);
    QList<DraftInfo> out;
    while (s.next()) {
        DraftInfo d;
        // Columns are read by position, in the order the SELECT lists them.
        d.key = {s.text(0), int(s.integer(1)), int(s.integer(2)), int(s.integer(3)), int(s.integer(4))};
        d.saved = QDateTime::fromString(s.text(5), Qt::ISODateWithMs).toUTC();
        d.lots = int(s.integer(6));
        d.rows = int(s.integer(7));
        out.append(d);
    }
    return out;
}

std::optional<DraftSnapshot> DraftStore::load(const DraftKey &key)
{
    Statement s = conn().prepare("SELECT content, saved FROM drafts WHERE user_name = ? AND trader = ? AND firm = ? "
                                 "AND session = ? AND bid_type = ?");
    s.bind(1, key.user).bind(2, key.trader).bind(3, key.firm).bind(4, key.session).bind(5, key.bidType);
    if (!s.next())
        return std::nullopt;
    // Content that fails to decode makes load return nullopt even though a row exists.
    auto snapshot = DecodeDraft(s.text(0).toUtf8());
    if (snapshot) {
        snapshot->key = key;
        snapshot->saved = QDateTime::fromString(s.text(1), Qt::ISODateWithMs).toUTC();
    }
    return snapshot;
}

void DraftStore::save(const DraftSnapshot &snapshot)
{
    if (snapshot.lots.isEmpty()) {
        remove(snapshot.key);
        return;
    }
    const QByteArray content = EncodeDraft(snapshot);
    const DraftKey &k = snapshot.key;
    // INSERT OR REPLACE replaces a row that conflicts on a unique constraint instead of failing.
    Statement s = conn().prepare(
        "INSERT OR REPLACE INTO drafts (user_name, trader, firm, session, bid_type, saved, lots, rows, content) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, k.user).bind(2, k.trader).bind(3, k.firm).bind(4, k.session).bind(5, k.bidType);
    // A snapshot without a save time is stamped with the current UTC time.
    s.bind(6, isoUtc(snapshot.saved.isValid() ? snapshot.saved : QDateTime::currentDateTimeUtc()));
    // The lot and row counts are stored beside the JSON, so list can report them without decoding
    // the content.
    s.bind(7, int(snapshot.lots.size())).bind(8, snapshot.rowCount()).bind(9, QString::fromUtf8(content));
    s.run();
}

void DraftStore::remove(const DraftKey &k)
{
    Statement s = conn().prepare(
        "DELETE FROM drafts WHERE user_name = ? AND trader = ? AND firm = ? AND session = ? AND bid_type = ?");
    s.bind(1, k.user).bind(2, k.trader).bind(3, k.firm).bind(4, k.session).bind(5, k.bidType);
    s.run();
}

} // namespace tramelo::store
