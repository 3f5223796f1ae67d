/*
 * Keeps the journal of sends in the store's journal table. A send calls begin before the request
 * leaves, which writes a pending entry stamped with this process's identity. finish then records
 * the outcome and clears that owner, and setLotNumber can add a lot number on its own. The reads
 * (unresolved, knownLotNumbers, entry, count, page) use the same store connection and map rows
 * back through read. Every store error goes to failed: on damage the store starts a new file, and
 * otherwise one write warning is kept for takeWarning to hand out.
 */
#include "store/SendJournal.h"

#include "store/ProcessIdentity.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace tramelo::store {

namespace {

// One table serves OutcomeCode, OutcomeFromCode and OutcomeText. code is what the outcome column
// stores, so the Pending code must match the schema's default 'pending'. text is the wording used
// in the CSV export.
struct OutcomeName {
    JournalOutcome outcome;
    const char *code;
    const char *text;
};
const OutcomeName kOutcomes[] = {
    {JournalOutcome::Pending, "pending", "ожидает ответа"},
    {JournalOutcome::Accepted, "accepted", "принята"},
    {JournalOutcome::Refused, "refused", "отклонена"},
    {JournalOutcome::Unknown, "unknown", "исход неизвестен"},
    {JournalOutcome::NotSent, "not-sent", "не отправлена"},
    {JournalOutcome::NotFiled, "not-filed", "не подана"},
};

// Times are stored as UTC ISO text with milliseconds. Being fixed width, they sort as text in time
// order, which the created >= ? and created < ? filters rely on.
QString isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIsoUtc(const QString &text)
{
    // A stored time without milliseconds is read by the plain ISO form; an unreadable text gives
    // an invalid QDateTime.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t.toUTC();
}

QString jsonOf(const QStringList &list)
{
    // The dataArr and uslPostArr columns hold these compact JSON arrays of strings.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList listOf(const QString &json)
{
    QStringList out;
    // An empty or unparsable text gives an empty list, since array() of a failed document is
    // empty; elements that are not strings read as empty.
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        out.append(v.toString());
    return out;
}

QString jsonOf(const QList<JournalField> &fields)
{
    QJsonArray a;
    // Each field becomes [id, name, caption], the layout of the fields column.
    for (const JournalField &f : fields)
        a.append(QJsonArray{f.id, f.name, f.caption});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<JournalField> fieldsOf(const QString &json)
{
    QList<JournalField> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonArray f = v.toArray();
        // Elements missing from a short array read as empty strings.
        out.append({f.at(0).toString(), f.at(1).toString(), f.at(2).toString()});
    }
    return out;
}

// The WHERE clause of a filter and its values.
QString whereOf(const JournalFilter &f, QVariantList &binds)
{
    // One value is appended to binds per placeholder, in clause order, so the caller binds them
    // from 1 upward.
    QStringList parts;
    if (f.session) {
        parts.append(QStringLiteral("session = ?"));
        binds.append(*f.session);
    }
    if (f.trader) {
        parts.append(QStringLiteral("trader = ?"));
        binds.append(*f.trader);
    }
    if (f.from) {
        parts.append(QStringLiteral("created >= ?"));
        // Dates are whole local days: from is the start of that day, and to becomes the start of
        // the next day, exclusive. Both are UTC text like created, so from = to covers that one
        // full day.
        binds.append(isoUtc(f.from->startOfDay()));
    }
    if (f.to) {
        parts.append(QStringLiteral("created < ?"));
        binds.append(isoUtc(f.to->addDays(1).startOfDay()));
    }
    if (!f.outcomes.isEmpty()) {
        QStringList marks;
        for (const JournalOutcome o : f.outcomes) {
            marks.append(QStringLiteral("?"));
            binds.append(OutcomeCode(o));
        }
        parts.append(QStringLiteral("outcome IN (%1)").arg(marks.join(QLatin1Char(','))));
    }
    // An empty filter gives no WHERE at all.
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// The same first 20 columns as kAllColumns, in the same order, so read uses one set of indexes and
// reads 20 to 22 only with content.
const char *const kListColumns =
    "id, created, user_name, trader, firm, session, bid_type, market_type, good_size, goods_number, direction, "
    "fingerprint, row_id, sent_num_lot, owner, outcome, message, num_lot, finished, resolved";
const char *const kAllColumns =
    "id, created, user_name, trader, firm, session, bid_type, market_type, good_size, goods_number, direction, "
    "fingerprint, row_id, sent_num_lot, owner, outcome, message, num_lot, finished, resolved, "
    "data_arr, usl_post_arr, fields";

// Quotes only a field holding the separator ";", a quote or a line break, doubling inner quotes:
// a;"b becomes "a;""b"".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

// A linear search of kOutcomes; an outcome missing from the table gives an empty code.
QString OutcomeCode(JournalOutcome o)
{
    for (const OutcomeName &n : kOutcomes) {
        if (n.outcome == o)
            return QString::fromLatin1(n.code);
    }
    return {};
}

// An exact, case-sensitive match; an unknown code gives nullopt, which read turns into Unknown.
std::optional<JournalOutcome> OutcomeFromCode(const QString &code)
{
    for (const OutcomeName &n : kOutcomes) {
        if (code == QLatin1String(n.code))
            return n.outcome;
    }
    return std::nullopt;
}

QString OutcomeText(JournalOutcome o)
{
    for (const OutcomeName &n : kOutcomes) {
        if (n.outcome == o)
            return QString::fromUtf8(n.text);
    }
    return {};
}

// The names in template column order, as NamedPositions needs them.
QStringList JournalEntry::fieldNames() const
{
    QStringList names;
    for (const JournalField &f : fields)
        names.append(f.name);
    return names;
}

// Empty for an entry read without content, since dataArr and fields are then empty.
QList<NamedPosition> JournalEntry::positions() const
{
    return NamedPositions(fieldNames(), dataArr);
}

// An Unknown entry is unresolved in every case. A pending one counts only when processRunning says
// its writer has ended, so a send still in flight in another process is left to it. An empty
// owner, as finish leaves, does not split into three parts and counts as ended.
bool JournalEntry::unresolved() const
{
    if (outcome == JournalOutcome::Unknown)
        return true;
    return outcome == JournalOutcome::Pending && !processRunning(owner);
}

SendJournal::SendJournal(std::shared_ptr<LocalStore> store) : m_store(std::move(store)) {}

// Keyed by defaultPath(), so it shares its journal with at(defaultPath()).
std::shared_ptr<SendJournal> SendJournal::shared()
{
    return at(LocalStore::defaultPath());
}

// Keyed by the path as given. at("") and at(defaultPath()) get separate journals, each with its
// own warning state, over the one LocalStore.
std::shared_ptr<SendJournal> SendJournal::at(const QString &path)
{
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<SendJournal>> journals;
    std::lock_guard lock(mutex);
    if (auto j = journals[path].lock())
        return j;
    auto j = std::make_shared<SendJournal>(LocalStore::shared(path));
    journals[path] = j;
    return j;
}

QString SendJournal::currentUser()
{
    return currentUserName();
}

// Only says the store has a connection. While it is closed, each method below returns its empty
// result without touching SQL.
bool SendJournal::writable()
{
    return m_store->isOpen();
}

// On damage the store swaps in a new file, and m_noticeTaken is cleared so the next takeWarning
// shows the store's new notice. Other errors keep only the first warning text, and none once
// takeWarning has handed one out.
void SendJournal::failed(const StoreError &e)
{
    if (e.damaged()) {
        // Moved aside and started afresh; the store's notice says so.
        m_store->recoverFromDamage();
        m_noticeTaken = false;
        return;
    }
    if (!m_writeWarned && m_warning.isEmpty())
        m_warning = StoreTexts::cannotWriteJournal(m_store->path(), e.message());
}

// time, user, owner and outcome are set on the caller's entry before writing, so e carries them
// even when the write fails.
bool SendJournal::begin(JournalEntry &e)
{
    if (!e.time.isValid())
        e.time = QDateTime::currentDateTimeUtc();
    if (e.user.isEmpty())
        e.user = currentUser();
    e.owner = currentProcessIdentity();
    e.outcome = JournalOutcome::Pending;
    // On damage the store recovers and the insert is tried once more on the new file. Any other
    // error, a second failure, or a store that could not be reopened gives id -1 and false.
    for (int attempt = 0; attempt < 2 && writable(); ++attempt) {
        try {
            Connection &c = m_store->connection();
            Statement s = c.prepare(
                "INSERT INTO journal (created, user_name, trader, firm, session, bid_type, market_type, good_size, "
                "goods_number, direction, data_arr, usl_post_arr, fields, fingerprint, row_id, sent_num_lot, owner, outcome) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')");
            s.bind(1, isoUtc(e.time)).bind(2, e.user).bind(3, e.trader).bind(4, e.firm).bind(5, e.session);
            s.bind(6, e.bidType).bind(7, e.marketType).bind(8, e.goodSize).bind(9, e.goodsNumber);
            s.bind(10, e.direction).bind(11, jsonOf(e.dataArr)).bind(12, jsonOf(e.uslPostArr));
            s.bind(13, jsonOf(e.fields)).bind(14, e.fingerprint).bind(15, e.rowId);
            // An empty sent lot number is stored as NULL, not as empty text.
            s.bind(16, e.sentNumLot.isEmpty() ? QVariant() : QVariant(e.sentNumLot)).bind(17, e.owner);
            s.run();
            // Taken from the same connection that ran the insert.
            e.id = c.lastInsertId();
            return true;
        } catch (const StoreError &err) {
            failed(err);
            if (!err.damaged())
                break;
        }
    }
    e.id = -1;
    return false;
}

bool SendJournal::finish(qint64 id, JournalOutcome outcome, const QString &message, const QString &numLot, bool resolved)
{
    if (id < 0 || !writable())
        return false;
    try {
        // The entry was made durable before the request left. An outcome lost
        // to a power cut leaves the entry pending, which the next send of the
        // lot settles by looking among the filed lots; so the outcome is not
        // worth a second flush to the disk per send.
        Connection &c = m_store->connection();
        // (Inside a caller's transaction the level cannot change; the commit is theirs.)
        const bool own = !c.inTransaction();
        if (own)
            c.exec("PRAGMA synchronous = NORMAL");
        // Restores FULL when the scope ends, whether the update ran or threw, so the next begin
        // writes durably again. Errors there are swallowed so a destructor never throws while
        // unwinding.
        struct FullAgain {
            Connection &c;
            bool own;
            ~FullAgain()
            {
                try {
                    if (own)
                        c.exec("PRAGMA synchronous = FULL");
                } catch (...) {
                }
            }
        } fullAgain{c, own};
        // COALESCE keeps an existing num_lot when numLot is empty (bound as NULL), so a number set
        // earlier by setLotNumber survives. Clearing owner ends the entry's tie to this process.
        Statement s = c.prepare(
            "UPDATE journal SET outcome = ?, message = ?, num_lot = COALESCE(?, num_lot), finished = ?, "
            "resolved = ?, owner = NULL WHERE id = ?");
        s.bind(1, OutcomeCode(outcome)).bind(2, message.isEmpty() ? QVariant() : QVariant(message));
        s.bind(3, numLot.isEmpty() ? QVariant() : QVariant(numLot)).bind(4, isoUtc(QDateTime::currentDateTimeUtc()));
        s.bind(5, resolved ? 1 : 0).bind(6, id);
        s.run();
        return true;
    } catch (const StoreError &err) {
        failed(err);
        return false;
    }
}

// Writes the number alone; outcome and owner stay as they are.
bool SendJournal::setLotNumber(qint64 id, const QString &numLot)
{
    if (id < 0 || numLot.isEmpty() || !writable())
        return false;
    try {
        Statement s = m_store->connection().prepare("UPDATE journal SET num_lot = ? WHERE id = ?");
        s.bind(1, numLot).bind(2, id);
        s.run();
        return true;
    } catch (const StoreError &err) {
        failed(err);
        return false;
    }
}

// Column indexes follow kListColumns and kAllColumns. An outcome code not in kOutcomes reads as
// Unknown, which makes the entry unresolved.
JournalEntry SendJournal::read(Statement &s, bool withContent)
{
    JournalEntry e;
    e.id = s.integer(0);
    e.time = fromIsoUtc(s.text(1));
    e.user = s.text(2);
    e.trader = int(s.integer(3));
    e.firm = int(s.integer(4));
    e.session = int(s.integer(5));
    e.bidType = int(s.integer(6));
    e.marketType = int(s.integer(7));
    e.goodSize = int(s.integer(8));
    e.goodsNumber = int(s.integer(9));
    e.direction = s.text(10);
    e.fingerprint = s.text(11);
    e.rowId = int(s.integer(12));
    e.sentNumLot = s.text(13);
    e.owner = s.text(14);
    e.outcome = OutcomeFromCode(s.text(15)).value_or(JournalOutcome::Unknown);
    e.message = s.text(16);
    e.numLot = s.text(17);
    // A NULL finished leaves e.finished an invalid time.
    if (!s.isNull(18))
        e.finished = fromIsoUtc(s.text(18));
    e.resolved = s.integer(19) != 0;
    if (withContent) {
        e.dataArr = listOf(s.text(20));
        e.uslPostArr = listOf(s.text(21));
        e.fields = fieldsOf(s.text(22));
    }
    return e;
}

QList<JournalEntry> SendJournal::unresolved(int trader, int firm, std::optional<int> session, const QString &fingerprint)
{
    QList<JournalEntry> out;
    if (!writable())
        return out;
    try {
        // SQL narrows to unknown and pending entries of the trader and firm, and of the session
        // and fingerprint when given. JournalEntry::unresolved then drops pending ones whose
        // writer still runs. Full content is read, oldest first.
        QString sql = QStringLiteral("SELECT %1 FROM journal WHERE trader = ? AND firm = ? "
                                     "AND outcome IN ('unknown', 'pending')")
                          .arg(QLatin1String(kAllColumns));
        if (session)
            sql += QStringLiteral(" AND session = ?");
        if (!fingerprint.isEmpty())
            sql += QStringLiteral(" AND fingerprint = ?");
        sql += QStringLiteral(" ORDER BY id");
        Statement s = m_store->connection().prepare(sql.toUtf8().constData());
        // Placeholders are numbered as they were appended to sql, so the optional ones take the
        // next free index.
        int i = 1;
        s.bind(i++, trader).bind(i++, firm);
        if (session)
            s.bind(i++, *session);
        if (!fingerprint.isEmpty())
            s.bind(i++, fingerprint);
        while (s.next()) {
            JournalEntry e = read(s, true);
            if (e.unresolved())
                out.append(e);
        }
    } catch (const StoreError &err) {
        failed(err);
    }
    return out;
}

QSet<QString> SendJournal::knownLotNumbers(int trader, int session)
{
    QSet<QString> out;
    if (!writable())
        return out;
    try {
        // Only accepted entries that carry a number; DISTINCT and the set together keep each
        // number once.
        Statement s = m_store->connection().prepare(
            "SELECT DISTINCT num_lot FROM journal WHERE trader = ? AND session = ? AND outcome = 'accepted' "
            "AND num_lot IS NOT NULL");
        s.bind(1, trader).bind(2, session);
        while (s.next())
            out.insert(s.text(0));
    } catch (const StoreError &err) {
        failed(err);
    }
    return out;
}

// nullopt both for an id not found and for a closed store or a store error.
std::optional<JournalEntry> SendJournal::entry(qint64 id)
{
    if (!writable())
        return std::nullopt;
    try {
        const QString sql = QStringLiteral("SELECT %1 FROM journal WHERE id = ?").arg(QLatin1String(kAllColumns));
        Statement s = m_store->connection().prepare(sql.toUtf8().constData());
        s.bind(1, id);
        if (s.next())
            return read(s, true);
    } catch (const StoreError &err) {
        failed(err);
    }
    return std::nullopt;
}

int SendJournal::count(const JournalFilter &f)
{
    if (!writable())
        return 0;
    try {
        QVariantList binds;
        const QString sql = QStringLiteral("SELECT count(*) FROM journal") + whereOf(f, binds);
        Statement s = m_store->connection().prepare(sql.toUtf8().constData());
        // Values are bound in the order whereOf produced them, from index 1.
        for (int i = 0; i < binds.size(); ++i)
            s.bind(i + 1, binds[i]);
        return s.next() ? int(s.integer(0)) : 0;
    } catch (const StoreError &err) {
        failed(err);
        return 0;
    }
}

QList<JournalEntry> SendJournal::page(const JournalFilter &f, int offset, int limit, bool withContent)
{
    QList<JournalEntry> out;
    if (!writable())
        return out;
    try {
        QVariantList binds;
        // Newest first. limit and offset are bound after the filter's values, since their
        // placeholders come last. Without content the three JSON columns are not selected, so
        // dataArr, uslPostArr and fields stay empty.
        const QString sql = QStringLiteral("SELECT %1 FROM journal").arg(QLatin1String(withContent ? kAllColumns : kListColumns))
                            + whereOf(f, binds) + QStringLiteral(" ORDER BY id DESC LIMIT ? OFFSET ?");
        Statement s = m_store->connection().prepare(sql.toUtf8().constData());
        int i = 1;
        for (const QVariant &b : std::as_const(binds))
            s.bind(i++, b);
        s.bind(i++, limit).bind(i++, offset);
        while (s.next())
            out.append(read(s, withContent));
    } catch (const StoreError &err) {
        failed(err);
    }
    return out;
}

// Joins at most two texts with a newline: the store's notice on the first call (and again after a
// recovery cleared m_noticeTaken), and the pending write warning. After that warning is handed
// out, no further write warning is kept.
QString SendJournal::takeWarning()
{
    QStringList texts;
    if (!m_noticeTaken) {
        m_noticeTaken = true;
        if (!m_store->notice().isEmpty())
            texts.append(m_store->notice());
    }
    if (!m_warning.isEmpty()) {
        texts.append(m_warning);
        m_warning.clear();
        m_writeWarned = true;
    }
    return texts.join(QLatin1Char('\n'));
}

// A tab-separated line whose message is flattened: carriage returns dropped, newlines turned to
// blanks. The outcome appears as its stored code and the time as local time.
QString JournalLine(const JournalEntry &e)
{
    QString message = e.message;
    message.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringList{e.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), QString::number(e.session),
                       QString::number(e.bidType), e.numLot, OutcomeCode(e.outcome), message}
        .join(QLatin1Char('\t'));
}

// Semicolon-separated UTF-8 with CRLF line ends, newest first, in pages of 1000 read without
// content; the outcome appears as its text. The header line is written even when the store is
// closed.
void WriteJournalCsv(SendJournal &journal, const JournalFilter &f, QIODevice &out)
{
    out.write("Время;Сессия;Тип заявки;№ лота;Исход;Сообщение\r\n");
    constexpr int kChunk = 1000;
    for (int offset = 0;; offset += kChunk) {
        const QList<JournalEntry> rows = journal.page(f, offset, kChunk);
        for (const JournalEntry &e : rows) {
            const QStringList fields = {e.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                        QString::number(e.session), QString::number(e.bidType), e.numLot,
                                        OutcomeText(e.outcome), e.message};
            QStringList quoted;
            for (const QString &t : fields)
                quoted.append(csvField(t));
            out.write(quoted.join(QLatin1Char(';')).toUtf8() + "\r\n");
        }
        // A page shorter than 1000 ends the loop, so exactly 2000 matching rows take a third,
        // empty page. A failed read also returns a short page and ends the loop.
        if (rows.size() < kChunk)
            break;
    }
}

} // namespace tramelo::store
