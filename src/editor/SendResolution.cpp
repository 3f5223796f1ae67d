/*
 * Settles a journal entry whose send got no answer by looking for its lot among the trader's filed
 * lots. The finder pages through the filed-bids view for each direction the entry names, from the
 * last page back. It groups each page's records into lots and compares each lot's content with
 * store::CompareFiledLot. One view page is kept and reused across calls. The resolver passes the
 * lot numbers the journal already knows as the skip set, writes Filed or NotFiled back to the
 * journal, and leaves Unchecked entries untouched; Summary gives one line per resolution.
 */
#include "editor/SendResolution.h"

#include "platform/Errors.h"
#include "remote/data_Unit.h"
#include "views/UniViewPage.h"

#include <exception>

namespace tramelo {

using store::JournalEntry;
using store::JournalOutcome;

namespace {

// The view's direction for a lot's ID_NAPRAV text; both when it names neither.
QStringList directionsOf(const QString &text)
{
    // The match is case-insensitive on the trimmed text; any other text, empty included, makes
    // find search both directions.
    const QString t = text.trimmed();
    if (t.compare(viewnames::kSale, Qt::CaseInsensitive) == 0)
        return {viewnames::kSale};
    if (t.compare(viewnames::kPurchase, Qt::CaseInsensitive) == 0)
        return {viewnames::kPurchase};
    return {viewnames::kSale, viewnames::kPurchase};
}

// A lot's number and its records, the lot row first and then its sub-lots, each as field name to
// value.
struct PageLot {
    QString numLot;
    QList<QHash<QString, QVariant>> rows;
};

// The page's records grouped into lots (a lot, then its sub-lots), in order.
QList<PageLot> lotsOf(ClientDataSet &ds)
{
    QList<PageLot> lots;
    // Only lot rows are indexed. A row whose add_good names a parent not seen earlier on this page
    // becomes a lot of its own, with its own num_lot.
    QHash<qint64, int> lotIndex; // id_good of a lot -> its place
    const QList<DataField> &defs = ds.fieldDefs();
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVector<QVariant> values = ds.rowValues(r);
        QHash<QString, QVariant> row;
        for (int f = 0; f < defs.size() && f < values.size(); ++f)
            row.insert(defs[f].name, values[f]);
        // Field names are matched case-insensitively by a linear scan; a missing field gives an
        // invalid QVariant, which reads as 0 or as empty text.
        const auto field = [&row](const char *name) {
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return it.value();
            }
            return QVariant();
        };
        const QVariant parent = field("add_good");
        bool isSub = false;
        const qint64 parentId = parent.toLongLong(&isSub);
        if (isSub && parentId != -1 && lotIndex.contains(parentId)) {
            lots[lotIndex.value(parentId)].rows.append(row);
            continue;
        }
        lotIndex.insert(field("id_good").toLongLong(), int(lots.size()));
        lots.append({field("num_lot").toString().trimmed(), {row}});
    }
    return lots;
}

// Must be called only inside a catch handler: the bare throw rethrows the current exception to
// read its text.
QString errorText()
{
    try {
        throw;
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

TFiledLotFinder::TFiledLotFinder(Tdata_Mod &dm) : m_dm(dm) {}

TFiledLotFinder::~TFiledLotFinder() = default;

TFiledLotFinder::Found TFiledLotFinder::find(const JournalEntry &e, const QSet<QString> &skip)
{
    Found found;
    // The page is made and its columns built on the first call only; later calls just reset its
    // view parameters.
    if (!m_page) {
        m_page = std::make_unique<TUniViewPage>(m_dm, 0);
        m_page->buildColumns();
    }
    TUniViewPage &page = *m_page;
    const QList<store::NamedPosition> sent = e.positions();
    int seen = 0;
    for (const QString &direction : directionsOf(e.direction)) {
        page.id_session_view = e.session;
        page.id_trader_view = e.trader;
        page.direction = direction;
        page.viewName = viewnames::kMyBids;
        page.filterTexts.clear();
        page.pageSizeText = QString::number(kPageRows);
        page.BuildViewParams();
        int count = 0;
        QString retStr;
        // The record count sets the number of pages: a count of 250 with 100 rows a page gives
        // (250+99)/100 = 3, so pages 3, 2, 1 are read; a count of 0 reads none.
        page.IL.GetViewBidCountN(page.sParams, QString(), count, retStr);
        // Lots are listed in filing order: the newest are on the last pages.
        for (int n = (count + kPageRows - 1) / kPageRows; n >= 1; --n) {
            page.iCurrentPage = n;
            page.loadPage();
            const QList<PageLot> lots = lotsOf(page.cdsView);
            seen += int(lots.size());
            // Within a page the newest lot is last, so walking it backwards makes the first match
            // the lot filed most recently.
            for (auto it = lots.crbegin(); it != lots.crend(); ++it) {
                const store::ContentMatch m = store::CompareFiledLot(sent, it->rows);
                // One comparison that could decide is enough for the whole result to count as
                // decidable, even when nothing matched.
                found.decidable = found.decidable || m.decidable;
                // A matching lot whose number is in skip is passed over because another entry
                // already accounts for it, and the search goes on.
                if (m.same && !skip.contains(it->numLot)) {
                    found.numLot = it->numLot;
                    return found;
                }
            }
        }
    }
    // With no lot filed at all there is nothing the lot could be.
    if (seen == 0)
        found.decidable = true;
    return found;
}

TSendResolver::TSendResolver(Tdata_Mod &dm, store::SendJournal &journal) : m_dm(dm), m_journal(journal), m_finder(dm) {}

Resolution TSendResolver::resolve(const JournalEntry &e)
{
    Resolution r;
    r.entryId = e.id;
    r.session = e.session;
    TFiledLotFinder::Found found;
    try {
        found = m_finder.find(e, m_journal.knownLotNumbers(e.trader, e.session));
    } catch (...) {
        r.reason = errorText();
        return r;
    }
    // Found: the journal entry is finished as Accepted, carrying the lot number.
    if (found.numLot) {
        r.kind = Resolution::Kind::Filed;
        r.numLot = *found.numLot;
        m_journal.finish(e.id, JournalOutcome::Accepted,
                         QStringLiteral("Ответ не был получен; лот найден среди поданных заявок"), r.numLot, true);
        return r;
    }
    // No match, and no comparison could tell: Unchecked, and the journal is not changed.
    if (!found.decidable) {
        r.reason = QStringLiteral("просмотр поданных заявок не показывает полей, по которым лот можно узнать");
        return r;
    }
    r.kind = Resolution::Kind::NotFiled;
    m_journal.finish(e.id, JournalOutcome::NotFiled,
                     QStringLiteral("Ответ не был получен; среди поданных заявок лота нет"), {}, true);
    return r;
}

QList<Resolution> TSendResolver::resolveAll(int trader, int firm)
{
    QList<Resolution> out;
    // Each entry is resolved on its own, in the order the journal returns them.
    for (const JournalEntry &e : m_journal.unresolved(trader, firm))
        out.append(resolve(e));
    return out;
}

QString TSendResolver::findLotNumber(const JournalEntry &e)
{
    // A number the entry already carries is returned without any remote call.
    if (!e.sentNumLot.trimmed().isEmpty())
        return e.sentNumLot.trimmed(); // a change of a filed lot keeps its number
    try {
        QSet<QString> skip = m_journal.knownLotNumbers(e.trader, e.session);
        const TFiledLotFinder::Found found = m_finder.find(e, skip);
        return found.numLot.value_or(QString());
    } catch (...) {
        // A failure yields an empty number, the same as not found.
        return {};
    }
}

QString TSendResolver::Summary(const QList<Resolution> &results)
{
    QStringList lines;
    // One line per resolution, in order; an empty list gives an empty string.
    for (const Resolution &r : results) {
        switch (r.kind) {
        case Resolution::Kind::Filed:
            lines.append(QStringLiteral("Сессия %1: заявка, ответ на которую не был получен, подана: лот №%2.")
                             .arg(r.session)
                             .arg(r.numLot));
            break;
        case Resolution::Kind::NotFiled:
            lines.append(QStringLiteral("Сессия %1: заявка, ответ на которую не был получен, не подана; её можно отправить снова.")
                             .arg(r.session));
            break;
        case Resolution::Kind::Unchecked:
            lines.append(QStringLiteral("Сессия %1: проверить, подана ли заявка, не удалось (%2).").arg(r.session).arg(r.reason));
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tramelo
