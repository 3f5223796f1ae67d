/*
 * Reads the exchange's sessions, session keys, templates, dictionaries and lot rows from one
 * Database, and selects the lots a client view asks for. ViewQuery::parse turns a
 * semicolon-separated request into a ViewQuery. BidData::viewLots then combines session(),
 * viewTemplate(), lotRows(), fieldText() and parseNumber() to filter one session's lots. The
 * constructor runs ensureLotColumns() first, which may widen the lot_rows table and fills
 * m_textColumns. Every query goes through the shared m_db.
 */
#include "exchange/BidData.h"

#include "platform/FormatSettings.h"

#include <QRegularExpression>
#include <QSet>

namespace tramelo::exchange {

namespace {

// The view names that viewLots() compares against the trimmed view name to switch to per-trader,
// rejected-only or per-firm selection.
const QString kMyBids = QStringLiteral("Мои заявки");
const QString kMyRejectedBids = QStringLiteral("Мои заявки, отклоненные отделом");
const QString kMyFirmBids = QStringLiteral("Заявки моей фирмы");

// Returns the fallback whenever the conversion reports failure, so a non-numeric column value
// reads as 0 unless another fallback is passed.
int toInt(const QVariant &v, int fallback = 0)
{
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : fallback;
}

} // namespace

// Any text other than whitespace counts as the marker: "" and "  " give false, "x" gives true.
bool isArchiveMarker(const QString &fromOff)
{
    return !fromOff.trimmed().isEmpty();
}

// Expected layout is "session;direction;[trader;]view;filter;...;[_analog: text;]". For example,
// "12;N;7;View;abc;_analog: x;" splits into six fields once the trailing empty one is dropped.
// That gives idSession 12, direction "N", idTrader 7, viewName "View", filters ["abc"] and
// analogFilter "x".
ViewQuery ViewQuery::parse(const QString &params, bool archive)
{
    ViewQuery q;
    q.archive = archive;
    QStringList f = params.split(QLatin1Char(';'));
    // Every field ends with ";", so the text after the last one is empty.
    if (!f.isEmpty() && f.last().isEmpty())
        f.removeLast();
    // Fewer than four fields, or a non-numeric session, returns the query with valid left false,
    // and viewLots() then returns no lots.
    if (f.size() < 4)
        return q;
    bool ok = false;
    q.idSession = f[0].trimmed().toInt(&ok);
    if (!ok)
        return q;
    q.direction = f[1].trimmed();
    // The trader field is optional: if field 2 is not an integer, it is taken as the view name and
    // idTrader stays unset. Filters are still read from field 4 onward in both cases.
    const int trader = f[2].trimmed().toInt(&ok);
    if (ok) {
        q.idTrader = trader;
        q.viewName = f[3].trimmed();
    } else {
        q.viewName = f[2].trimmed();
    }
    static const QString analogPrefix = QStringLiteral("_analog: ");
    for (int i = 4; i < f.size(); ++i) {
        // The analogue prefix only counts on the last field; anywhere else the field is kept as an
        // ordinary filter text.
        if (i == f.size() - 1 && f[i].startsWith(analogPrefix))
            q.analogFilter = f[i].mid(analogPrefix.size());
        else
            q.filters.append(f[i]);
    }
    q.valid = true;
    return q;
}

// Column setup runs here, so m_textColumns is filled before any other method can use it.
BidData::BidData(Database &db, QString viewTemplateSet) : m_db(db), m_viewTemplateSet(std::move(viewTemplateSet))
{
    ensureLotColumns();
}

// The comparison ignores case through toLower(). These columns are never added by
// ensureLotColumns() and never appear in m_textColumns.
bool BidData::isStructuralField(const QString &name)
{
    static const QSet<QString> structural = {
        QStringLiteral("id_good"),       QStringLiteral("add_good"),         QStringLiteral("position"),
        QStringLiteral("id_session"),    QStringLiteral("id_stat_group"),    QStringLiteral("id_type_market"),
        QStringLiteral("id_trader"),     QStringLiteral("id_firm"),          QStringLiteral("id_firm_client"),
        QStringLiteral("id_firm_branch"), QStringLiteral("num_lot"),         QStringLiteral("state"),
        QStringLiteral("reason_rejection"), QStringLiteral("analog_of"),     QStringLiteral("filed_at"),
    };
    return structural.contains(name.toLower());
}

void BidData::ensureLotColumns()
{
    // The database mutex is held across the whole sequence of reading the columns, altering the
    // table and reading them again.
    std::lock_guard lock(m_db.mutex());
    const auto readColumns = [this] {
        QStringList cols;
        const ResultSet info = m_db.query(QStringLiteral("PRAGMA table_info(lot_rows)"));
        for (int r = 0; r < info.rows.size(); ++r)
            cols.append(info.value(r, u"name").toString().toLower());
        return cols;
    };
    QStringList cols = readColumns();
    // A template may name a field the table has no column for yet: add one,
    // so that nothing a client sends is dropped.
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    // Names come back lowercased, to match the lowercased column list. The identifier pattern
    // skips any name that is not a plain lowercase identifier, such as "1a" or "a-b", before it is
    // placed into the ALTER TABLE text.
    const ResultSet names = m_db.query(QStringLiteral("SELECT DISTINCT lower(name) FROM template_fields"));
    bool added = false;
    for (const auto &row : names.rows) {
        const QString name = row.value(0).toString();
        if (cols.contains(name) || isStructuralField(name) || !identifier.match(name).hasMatch())
            continue;
        m_db.exec(QStringLiteral("ALTER TABLE lot_rows ADD COLUMN \"%1\" TEXT").arg(name));
        added = true;
    }
    // The columns are reread only when some were added, so that m_textColumns includes the new
    // ones.
    if (added)
        cols = readColumns();
    // m_textColumns ends up as every non-structural column of lot_rows, in table order.
    m_textColumns.clear();
    for (const QString &c : cols) {
        if (!isStructuralField(c))
            m_textColumns.append(c);
    }
}

// An empty key returns nullopt without querying, and so does an unknown key. A null or non-numeric
// trader or firm id reads as 0.
std::optional<KeyOwner> BidData::keyOwner(const QString &sessionKey)
{
    if (sessionKey.isEmpty())
        return std::nullopt;
    const ResultSet rs = m_db.query(
        QStringLiteral("SELECT id_trader, id_firm FROM session_keys WHERE session_key = ?"), {sessionKey});
    if (rs.isEmpty())
        return std::nullopt;
    return KeyOwner{toInt(rs.value(0, u"id_trader")), toInt(rs.value(0, u"id_firm"))};
}

std::optional<SessionInfo> BidData::session(int idSession)
{
    // The LEFT JOIN keeps sessions that have no matching stage row; their stageName is then empty.
    const ResultSet rs = m_db.query(QStringLiteral(
        "SELECT s.*, st.name_session_stage FROM sessions s "
        "LEFT JOIN session_stages st ON st.id_session_stage = s.id_session_stage WHERE s.id_session = ?"),
        {idSession});
    if (rs.isEmpty())
        return std::nullopt;
    SessionInfo s;
    s.id = idSession;
    s.name = rs.value(0, u"name_session").toString();
    // Only the exact "yyyy-MM-dd HH:mm:ss" form parses; any other text leaves begin as an invalid
    // QDateTime.
    s.begin = QDateTime::fromString(rs.value(0, u"time_begin").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    s.market = toInt(rs.value(0, u"id_type_market"));
    s.stage = toInt(rs.value(0, u"id_session_stage"));
    s.stageName = rs.value(0, u"name_session_stage").toString();
    s.type = toInt(rs.value(0, u"id_session_type"));
    s.priceStep = rs.value(0, u"price_step");
    s.archived = toInt(rs.value(0, u"archived")) != 0;
    s.depositPercent = rs.value(0, u"deposit_percent").toDouble();
    s.minDepositSum = rs.value(0, u"min_deposit_sum");
    return s;
}

QVariant BidData::firmType(int idFirm)
{
    return m_db.scalar(QStringLiteral("SELECT id_firm_type FROM firms WHERE id_firm = ?"), {idFirm});
}

bool BidData::traderOfFirm(int idTrader, int idFirm)
{
    // True when at least one trader row links the two ids.
    return !m_db.scalar(QStringLiteral("SELECT 1 FROM traders WHERE id_trader = ? AND id_firm = ?"), {idTrader, idFirm})
                .isNull();
}

QList<TemplateField> BidData::bidTemplate(int bidType, int market)
{
    const QString sql = QStringLiteral(
        "SELECT * FROM template_fields WHERE id_bid_type = ? AND id_type_market = ? ORDER BY field_number");
    ResultSet rs = m_db.query(sql, {bidType, market});
    // Falls back to the market-0 template when the given market has none. For example, bidType 3
    // with market 5 and no rows re-queries (3, 0). With market 0 there is no second query.
    if (rs.isEmpty() && market != 0)
        rs = m_db.query(sql, {bidType, 0});
    QList<TemplateField> out;
    for (int r = 0; r < rs.rows.size(); ++r) {
        TemplateField f;
        f.fieldNumber = toInt(rs.value(r, u"field_number"));
        f.name = rs.value(r, u"name").toString();
        f.nameHeader = rs.value(r, u"name_header").toString();
        f.visibility = toInt(rs.value(r, u"visibility"));
        f.fieldWidth = rs.value(r, u"field_width");
        f.editorType = toInt(rs.value(r, u"editor_type"));
        f.readonly = toInt(rs.value(r, u"readonly"));
        f.txtEditLength = toInt(rs.value(r, u"txt_edit_length"));
        f.editMask = rs.value(r, u"edit_mask").toString();
        f.fieldDeps = toInt(rs.value(r, u"field_deps"));
        f.notCopy = toInt(rs.value(r, u"not_copy"));
        f.id = toInt(rs.value(r, u"id"));
        f.countWhenCollapsing = rs.value(r, u"count_when_collapsing").toString();
        f.getPrecision = rs.value(r, u"get_precision").toString();
        f.dictNumber = toInt(rs.value(r, u"id_dict_number"));
        f.required = toInt(rs.value(r, u"required")) != 0;
        out.append(f);
    }
    return out;
}

// The good's id_stat_group is passed to bidTemplate() as the bid type. An unknown good gives an
// empty list.
QList<TemplateField> BidData::lotTemplate(qint64 idGood)
{
    const ResultSet rs = m_db.query(
        QStringLiteral("SELECT id_stat_group, id_type_market FROM lot_rows WHERE id_good = ?"), {idGood});
    if (rs.isEmpty())
        return {};
    return bidTemplate(toInt(rs.value(0, u"id_stat_group")), toInt(rs.value(0, u"id_type_market")));
}

int BidData::parentDictionary(int dict)
{
    // Returns 0 when the dictionary is unknown or its parent is null.
    return toInt(m_db.scalar(QStringLiteral("SELECT parent_dict FROM nsi_dicts WHERE id_dict_number = ?"), {dict}));
}

// The result is a flat list of alternating name and code, such as ["A","1","B","2"]. *known
// becomes false only when the dictionary is missing from nsi_dicts. Dictionaries 70, 71 and 93
// always report known.
QStringList BidData::dictionaryPairs(int dict, int startId, int market, const QString &parentCode, bool *known)
{
    if (known)
        *known = true;
    QStringList out;
    const auto addRows = [&out](const ResultSet &rs) {
        for (const auto &row : rs.rows) {
            out.append(row.value(0).toString());
            out.append(row.value(1).toString());
        }
    };
    // Dictionaries 70, 71 and 93 are served from their own tables, with startId as the session,
    // the group or the bid type respectively.
    if (dict == 70) {
        addRows(m_db.query(QStringLiteral(
            "SELECT g.name, g.id_stat_group FROM session_goods_groups sg "
            "JOIN goods_groups g ON g.id_stat_group = sg.id_stat_group "
            "WHERE sg.id_session = ? ORDER BY sg.sort_order, g.id_stat_group"), {startId}));
        return out;
    }
    if (dict == 71) {
        addRows(m_db.query(QStringLiteral(
            "SELECT name, code FROM goods WHERE id_stat_group = ? ORDER BY sort_order, code"), {startId}));
        return out;
    }
    if (dict == 93) {
        // ORDER BY id_type_market DESC with LIMIT 1 prefers a row for the given market over a
        // market-0 row. The mode fills both the name and the code.
        addRows(m_db.query(QStringLiteral(
            "SELECT mode, mode FROM analogue_modes WHERE id_bid_type = ? AND id_type_market IN (?, 0) "
            "ORDER BY id_type_market DESC LIMIT 1"), {startId, market}));
        return out;
    }
    const ResultSet d = m_db.query(QStringLiteral("SELECT parent_dict FROM nsi_dicts WHERE id_dict_number = ?"), {dict});
    if (d.isEmpty()) {
        if (known)
            *known = false;
        return out;
    }
    const bool dependent = !d.value(0, u"parent_dict").isNull();
    // A dependent dictionary with no parent code returns an empty list.
    if (dependent && parentCode.isEmpty())
        return out;
    QString sql = QStringLiteral("SELECT name, code, id_good FROM nsi_items WHERE id_dict_number = ?");
    QVariantList binds{dict};
    // With a positive market, items that have no market or exactly that market are kept; with
    // market 0 or below, no market condition is applied.
    if (market > 0) {
        sql += QStringLiteral(" AND (id_type_market IS NULL OR id_type_market = ?)");
        binds.append(market);
    }
    if (dependent) {
        sql += QStringLiteral(" AND parent_code = ?");
        binds.append(parentCode);
    }
    sql += QStringLiteral(" ORDER BY sort_order, rowid");
    const ResultSet items = m_db.query(sql, binds);
    // The chosen good's own items replace the general ones.
    bool ownItems = false;
    for (const auto &row : items.rows)
        ownItems = ownItems || (startId != 0 && !row.value(2).isNull() && row.value(2).toLongLong() == startId);
    for (const auto &row : items.rows) {
        const bool general = row.value(2).isNull();
        const bool own = !general && row.value(2).toLongLong() == startId;
        if (ownItems ? own : general) {
            out.append(row.value(0).toString());
            out.append(row.value(1).toString());
        }
    }
    return out;
}

// The where text is placed into the SQL as-is, and its placeholders take the binds. Each row is
// joined to its lot row p: itself when add_good is -1, otherwise its parent. analog is the negated
// analog_of of that lot row when it is set, otherwise 1 or 0 from its is_trade_analogues value.
// The ordering puts each lot row before its positions, and viewLots() depends on that.
ResultSet BidData::lotRows(const QString &where, const QVariantList &binds)
{
    return m_db.query(QStringLiteral(
        "SELECT l.*, g.name AS name_group, s.archived AS session_archived, s.id_session_type AS session_type, "
        " CASE WHEN p.analog_of IS NOT NULL THEN -p.analog_of WHEN p.is_trade_analogues = 'Да' THEN 1 ELSE 0 END AS analog "
        "FROM lot_rows l "
        "JOIN lot_rows p ON p.id_good = CASE WHEN l.add_good = -1 THEN l.id_good ELSE l.add_good END "
        "JOIN sessions s ON s.id_session = l.id_session "
        "LEFT JOIN goods_groups g ON g.id_stat_group = l.id_stat_group "
        "WHERE %1 "
        "ORDER BY CASE WHEN l.add_good = -1 THEN l.id_good ELSE l.add_good END, l.position, l.id_good").arg(where),
        binds);
}

ResultSet BidData::lotWithPositions(qint64 idLot)
{
    // Returns the lot row itself, whose add_good is -1, together with every row whose add_good
    // points at it.
    return lotRows(QStringLiteral("(l.id_good = ? AND l.add_good = -1) OR l.add_good = ?"), {idLot, idLot});
}

// Returns 0 for an unknown good, the good itself when it is a lot row, and its parent lot
// otherwise.
qint64 BidData::lotOf(qint64 idGood)
{
    const ResultSet rs = m_db.query(QStringLiteral("SELECT add_good FROM lot_rows WHERE id_good = ?"), {idGood});
    if (rs.isEmpty())
        return 0;
    const qint64 parent = rs.rows[0][0].toLongLong();
    return parent == -1 ? idGood : parent;
}

ResultSet BidData::viewTemplate(int gridNumber)
{
    // Only rows of the template set given to the constructor are returned, in column order.
    return m_db.query(QStringLiteral("SELECT * FROM view_template WHERE template_set = ? AND client_grid_number = ? "
                                     "ORDER BY column_position"),
                      {m_viewTemplateSet, gridNumber});
}

const QStringList &BidData::viewTemplateSets()
{
    static const QStringList sets = {QStringLiteral("full"), QStringLiteral("shown")};
    return sets;
}

// A null value gives an empty string, and doubles go through numberText(). The text matched by
// filters therefore follows floatToStr formatting rather than QVariant's.
QString BidData::fieldText(const ResultSet &rows, int row, const QString &name)
{
    const QVariant v = rows.value(row, name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return numberText(v.toDouble());
    return v.toString();
}

QString BidData::numberText(double v)
{
    return floatToStr(v);
}

std::optional<double> BidData::parseNumber(const QString &text)
{
    bool ok = false;
    const double v = strToFloat(text, &ok);
    // Any text that strToFloat rejects gives nullopt, so callers can tell it apart from a real 0.
    if (!ok)
        return std::nullopt;
    return v;
}

// Returns the ids of the lot rows in the requested session that pass the view's state, direction,
// trader, firm and text filters, in lotRows() order.
QList<qint64> BidData::viewLots(const ViewQuery &q)
{
    QList<qint64> out;
    if (!q.valid)
        return out;
    const auto s = session(q.idSession);
    // The session must exist, and its archive flag must equal the query's; otherwise the result is
    // empty.
    if (!s || s->archived != q.archive)
        return out;

    const QString view = q.viewName.trimmed();
    const bool mine = view == kMyBids;
    const bool rejected = view == kMyRejectedBids;
    // In the archive, the firm view is not applied and behaves like an unnamed view.
    const bool myFirm = view == kMyFirmBids && !q.archive;
    // Views tied to a trader need idTrader; without it they return nothing.
    if ((mine || rejected || myFirm) && !q.idTrader)
        return out;
    int firm = 0;
    if (myFirm)
        firm = toInt(m_db.scalar(QStringLiteral("SELECT id_firm FROM traders WHERE id_trader = ?"), {*q.idTrader}));

    // Filters go to the visible columns in order; the reason of rejection is
    // shown only in the view of rejected bids, the analogue column has its
    // own filter at the end.
    QStringList filterColumns;
    const ResultSet columns = viewTemplate(0);
    for (int r = 0; r < columns.rows.size(); ++r) {
        const QString name = columns.value(r, u"name").toString();
        if (toInt(columns.value(r, u"visibility")) == 0
            || name.compare(QLatin1String("IS_TRADE_ANALOGUES"), Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(QLatin1String("REASON_REJECTION"), Qt::CaseInsensitive) == 0 && !rejected)
            continue;
        filterColumns.append(name);
    }
    QList<std::pair<QString, QString>> filters; // column, text
    // Filters are paired with columns by position. Filters beyond the last column are dropped, and
    // an empty filter skips its column but keeps the pairing of later ones.
    for (int i = 0; i < q.filters.size() && i < filterColumns.size(); ++i) {
        const QString text = q.filters[i].trimmed();
        if (!text.isEmpty())
            filters.append({filterColumns[i], text});
    }
    if (q.analogFilter && !q.analogFilter->trimmed().isEmpty())
        filters.append({QStringLiteral("IS_TRADE_ANALOGUES"), q.analogFilter->trimmed()});

    const ResultSet rows = lotRows(QStringLiteral("l.id_session = ?"), {q.idSession});
    // Amounts are typed as the grid shows them (grouped, with two decimals)
    // or as stored: a number matches its equal, any text what holds it.
    static const QStringList amounts = {QStringLiteral("LOT_VALUE"), QStringLiteral("START_PRICE"),
                                        QStringLiteral("SUM_NDS"), QStringLiteral("PRICE_WITH_NDS"),
                                        QStringLiteral("PRICE_WITHOUT_NDS"), QStringLiteral("PRICE_STEP")};
    // Plain substring matching comes first. For amount columns, spaces and no-break spaces are
    // then stripped, and both sides are compared as numbers when both parse. For example, "1 000"
    // becomes "1000" and equals a stored 1000. When either side fails to parse, the stripped text
    // is matched as a substring.
    const auto matches = [&](int r, const QString &column, const QString &text) {
        const QString value = fieldText(rows, r, column);
        if (value.contains(text, Qt::CaseInsensitive))
            return true;
        if (!amounts.contains(column, Qt::CaseInsensitive))
            return false;
        QString bare = text;
        bare.remove(QChar(0x00A0));
        bare.remove(QLatin1Char(' '));
        const auto wanted = parseNumber(bare);
        const auto stored = parseNumber(value);
        if (wanted && stored)
            return *wanted == *stored;
        return !bare.isEmpty() && value.contains(bare, Qt::CaseInsensitive);
    };
    const auto matchesFilters = [&](int r) {
        for (const auto &[column, text] : filters) {
            if (!matches(r, column, text))
                return false;
        }
        return true;
    };
    // Relies on the lotRows() ordering: r is a lot row, and end stops after the rows whose
    // add_good equals it.
    for (int r = 0; r < rows.rows.size();) {
        // One lot: its row, then its sub-lots.
        const qint64 lot = rows.value(r, u"id_good").toLongLong();
        int end = r + 1;
        while (end < rows.rows.size() && rows.value(end, u"add_good").toLongLong() == lot)
            ++end;
        bool take = rows.value(r, u"add_good").toLongLong() == -1;
        const int state = toInt(rows.value(r, u"state"));
        // The rejected view takes state 1 and every other view takes state 0.
        take = take && (rejected ? state == 1 : state == 0);
        if (take && !q.direction.isEmpty())
            take = rows.value(r, u"id_naprav").toString().compare(q.direction, Qt::CaseInsensitive) == 0;
        if (take && (mine || rejected))
            take = toInt(rows.value(r, u"id_trader")) == *q.idTrader;
        if (take && myFirm)
            take = toInt(rows.value(r, u"id_firm")) == firm;
        // A lot passes when its own row or any one of its positions meets all filters on its own.
        // Filters are never split across rows.
        if (take && !filters.isEmpty()) {
            bool any = false;
            for (int p = r; p < end && !any; ++p)
                any = matchesFilters(p);
            take = any;
        }
        if (take)
            out.append(lot);
        // Jumps over the whole group, so positions are never examined as lots themselves.
        r = end;
    }
    return out;
}

} // namespace tramelo::exchange
