// tramelo-cli view and deposit: one page of filed bids and the deposit
// figures, through the views' own page logic, printed as the grids show them.
#include "CliCommon.h"

#include "editor/EditorHost.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"
#include "views/Deposit.h"
#include "views/UniViewPage.h"

#include <memory>

namespace tramelo::cli {

namespace {

// Absent and required throws UsageError, absent and optional returns fallback. The value is
// trimmed before parsing, so " 12 " gives 12. No range is checked here; callers such as --page
// check their own.
int takeNumber(CliArgs &args, const QString &name, bool required, int fallback = 0)
{
    QString v;
    if (!args.take(name, &v)) {
        if (required)
            throw UsageError(QStringLiteral("%1 is required").arg(name));
        return fallback;
    }
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 needs a whole number, got '%2'").arg(name, v));
    return n;
}

// One grid line: cells joined by tabs, each kept on the line.
QString gridLine(const QStringList &cells)
{
    // Tabs, carriage returns and line feeds inside a cell become spaces. This keeps one tab per
    // column boundary and one output line per row: the cell "a<TAB>b" prints as "a b".
    QStringList flat;
    flat.reserve(cells.size());
    for (QString c : cells) {
        c.replace(QLatin1Char('\t'), QLatin1Char(' '));
        c.replace(QLatin1Char('\r'), QLatin1Char(' '));
        c.replace(QLatin1Char('\n'), QLatin1Char(' '));
        flat.append(c);
    }
    return flat.join(QLatin1Char('\t'));
}

// siblingAtColumn keeps the row's parent, so the same call serves both lot rows and their child
// rows.
QStringList rowTexts(const TUniViewModel &model, const QModelIndex &row, const QList<int> &columns)
{
    QStringList cells;
    for (const int c : columns)
        cells.append(model.displayText(row.siblingAtColumn(c)));
    return cells;
}

// The lot row of the page with that number; invalid when none.
QModelIndex lotOnPage(const TUniViewModel &m, const QString &number)
{
    // Searches only the top-level rows of the page already loaded and returns the first whose
    // NUM_LOT text, trimmed, equals number exactly.
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex lot = m.index(r, 0);
        if (variantToText(m.value(lot, u"NUM_LOT")).trimmed() == number)
            return lot;
    }
    return {};
}

// --details: the lines of the details panel, the participant block (when
// the view shows it) above the bid's, as CAPTION=VALUE.
int printDetails(TUniViewPage &v, const QModelIndex &lot, const QString &number)
{
    // An empty result becomes Error, so run() prints it and exits with 1.
    const std::optional<ViewDetails> d = v.loadDetails(lot);
    if (!d)
        throw Error(QStringLiteral("the details of lot %1 could not be loaded").arg(number));
    // Each value passes through gridLine, so a multi-line value still gives one CAPTION=VALUE
    // line.
    const auto print = [](const QList<DetailLine> &lines) {
        for (const DetailLine &l : lines)
            out(l.label + QLatin1Char('=') + gridLine({l.value}));
    };
    if (d->showParticipant)
        print(d->participant);
    print(d->bid);
    return 0;
}

// --delete: the view's deletion with its check value and the key given; the
// server's answer on standard output, the view's messages on standard error.
int deleteLotOf(TUniViewPage &v, const QModelIndex &lot, int trader, const QString &key)
{
    // Whatever DelDBLot asks of sessionKey is answered with the key from --session-key.
    v.sessionKey = [key] { return key; };
    const bool deleted = v.DelDBLot(lot, trader);
    // The server's two fields are printed only when either carries something. The exit code
    // follows DelDBLot's return alone.
    if (!v.delLotRet.isNull() || !v.delLotRetStr.isEmpty()) {
        out(QStringLiteral("VNRET=") + variantToText(v.delLotRet));
        out(QStringLiteral("VsRetStr=") + gridLine({v.delLotRetStr}));
    }
    return deleted ? 0 : 1;
}

// The options are validated first, including their combinations. The session is then located
// through the same selector the window uses, and the page is configured and loaded. Then either
// one lot is acted on (--details or --delete) or the whole page is printed as a grid.
int runView(CliArgs &args)
{
    // Called only to fail early. The URL itself is read again by configureDataModule.
    args.requireUrl();
    const int trader = takeNumber(args, QStringLiteral("--trader"), true);
    const int session = takeNumber(args, QStringLiteral("--session"), true);
    QString direction;
    if (!args.take(QStringLiteral("--direction"), &direction))
        throw UsageError(QStringLiteral("--direction is required"));
    // The direction is compared untrimmed and must equal one of the two view names exactly.
    if (direction != viewnames::kPurchase && direction != viewnames::kSale)
        throw UsageError(QStringLiteral("--direction is \"%1\" or \"%2\"").arg(viewnames::kPurchase, viewnames::kSale));
    const bool archive = args.takeFlag(QStringLiteral("--archive"));
    QString view = viewnames::kAllBids;
    args.take(QStringLiteral("--view"), &view);
    // The rejected-bids view is accepted only outside the archive, so naming it together with
    // --archive is a usage error.
    QStringList views = {viewnames::kAllBids, viewnames::kMyBids};
    if (!archive)
        views.append(viewnames::kMyRejectedBids);
    if (!views.contains(view))
        throw UsageError(QStringLiteral("--view is one of: %1").arg(views.join(QStringLiteral(", "))));
    const int page = takeNumber(args, QStringLiteral("--page"), false, 1);
    if (page < 1)
        throw UsageError(QStringLiteral("--page counts from 1"));
    // The page size stays text, defaulting to "40", and is checked trimmed against the four sizes
    // the view offers.
    QString pageSize = QStringLiteral("40");
    args.take(QStringLiteral("--page-size"), &pageSize);
    static const QStringList sizes = {QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"),
                                      QStringLiteral("60")};
    if (!sizes.contains(pageSize.trimmed()))
        throw UsageError(QStringLiteral("--page-size is one of: %1").arg(sizes.join(QStringLiteral(", "))));
    QList<std::pair<QString, QString>> filters;
    // Each filter is split at its first '='. The column name is trimmed, but the text is kept as
    // typed and may itself contain '='. An eq of 0 or -1 rejects an empty name or a missing '='.
    // For example, "NUM_LOT= 12" gives ("NUM_LOT", " 12").
    for (const QString &f : args.takeAll(QStringLiteral("--filter"))) {
        const qsizetype eq = f.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError(QStringLiteral("--filter needs COLUMN=TEXT, got '%1'").arg(f));
        filters.append({f.left(eq).trimmed(), f.mid(eq + 1)});
    }
    const bool collapse = args.takeFlag(QStringLiteral("--collapse"));
    QString detailsLot, deleteLot, sessionKey;
    const bool details = args.take(QStringLiteral("--details"), &detailsLot);
    const bool remove = args.take(QStringLiteral("--delete"), &deleteLot);
    const bool hasKey = args.take(QStringLiteral("--session-key"), &sessionKey);
    // Only one lot action is allowed, the key must come with --delete and only with it, and
    // deletion is refused on the archive.
    if (details && remove)
        throw UsageError(QStringLiteral("--details and --delete go one at a time"));
    if (remove && !hasKey)
        throw UsageError(QStringLiteral("--delete needs --session-key KEY"));
    if (hasKey && !remove)
        throw UsageError(QStringLiteral("--session-key goes with --delete"));
    if (remove && archive)
        throw UsageError(QStringLiteral("bids are not deleted from the archive"));
    args.requireNoRest();

    Tdata_Mod dm;
    configureDataModule(dm, args);
    std::unique_ptr<TUniViewPage> p;
    // For the archive, the archive sessions are loaded and the session id must be found before
    // chooseSession is called. Otherwise this throws Error.
    if (archive) {
        auto arch = std::make_unique<TUniArchViewPage>(dm, 0);
        // The archive's own session selector.
        dm.GetArchSessionsData(QStringLiteral("OILYES"));
        if (!dm.arch_sess_CDS.locate(u"ID_SESSION", session))
            throw Error(QStringLiteral("session %1 is not in the archive").arg(session));
        arch->chooseSession();
        p = std::move(arch);
    } else {
        // The main window's session selector.
        dm.GetSessionsData(QStringLiteral("OIL"));
        if (!dm.sessions_CDS.locate(u"ID_SESSION", session))
            throw Error(QStringLiteral("session %1 is not among the current sessions").arg(session));
        // After the session is located, its id_session_type is stored in CurrentSessionType()
        // before the page object is created.
        CurrentSessionType() = dm.sessions_CDS.fieldByName(u"id_session_type").value();
        p = std::make_unique<TUniViewPage>(dm, 0);
    }
    TUniViewPage &v = *p;
    // Columns are built first, because the filter column names below are resolved against the
    // model's columns. Direction, view name and page size are set before GetFirstPage loads
    // anything.
    v.buildColumns();
    v.direction = direction;
    v.viewName = view;
    v.setReasonRejectColumn();
    v.pageSizeText = pageSize.trimmed();
    // An unknown column name is a usage error. Filter texts are stored by column index.
    for (const auto &[column, text] : filters) {
        const int c = v.model.columnIndex(column);
        if (c < 0)
            throw UsageError(QStringLiteral("the view has no column '%1'").arg(column));
        v.filterTexts[c] = text;
    }

    // After the first page loads, scrollBar.maximum gives the last page number. For example, with
    // a maximum of 3, --page 5 throws Error, while --page 2 scrolls there.
    v.GetFirstPage(session, trader);
    if (page > 1) {
        if (page > v.scrollBar.maximum)
            throw Error(QStringLiteral("page %1 is beyond the last page, %2").arg(page).arg(v.scrollBar.maximum));
        v.scrollTo(page);
    }

    TUniViewModel &m = v.model;
    if (details || remove) {
        // Whichever of --details or --delete was given supplies the lot number, trimmed. Only the
        // current page is searched, so a lot on another page needs the matching --page.
        const QString number = (details ? detailsLot : deleteLot).trimmed();
        const QModelIndex lot = lotOnPage(m, number);
        if (!lot.isValid())
            throw Error(QStringLiteral("lot %1 is not on page %2 of the view").arg(number, v.currentPageText));
        // The lot focused, as the window's commands find it.
        v.setCurrent(lot);
        return details ? printDetails(v, lot, number) : deleteLotOf(v, lot, trader, sessionKey);
    }
    // Prints a header of captions for the visible columns. Each lot row follows, prefixed "+", and
    // each of its child rows is prefixed "-".
    const QList<int> columns = m.visibleColumns();
    QStringList captions;
    for (const int c : columns)
        captions.append(m.columns()[c].caption);
    out(gridLine(captions));
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex lot = m.index(r, 0);
        // With --collapse, every lot is collapsed before it is printed, so the isCollapsed check
        // below skips all child rows.
        if (collapse)
            m.setCollapsed(lot, true, true);
        out(gridLine(QStringList{QStringLiteral("+")} + rowTexts(m, lot, columns)));
        // Checked even without --collapse, so a lot the model already holds collapsed is printed
        // without its child rows.
        if (m.isCollapsed(lot))
            continue;
        for (int s = 0; s < m.rowCount(lot); ++s)
            out(gridLine(QStringList{QStringLiteral("-")} + rowTexts(m, m.index(s, 0, lot), columns)));
    }
    // The range and total texts are those the view computed for the page now loaded.
    out(QStringLiteral("Range=") + v.rangeText);
    out(QStringLiteral("Total=") + v.totalText);
    return 0;
}

// Unlike view, the direction here is a code, trimmed and accepted only as "1" or "2". The deposit
// rows are printed under the captions of the visible deposit columns, with no row prefix.
int runDeposit(CliArgs &args)
{
    args.requireUrl();
    const int trader = takeNumber(args, QStringLiteral("--trader"), true);
    const int firm = takeNumber(args, QStringLiteral("--firm"), true);
    const int session = takeNumber(args, QStringLiteral("--session"), true);
    QString direction;
    if (!args.take(QStringLiteral("--direction"), &direction))
        throw UsageError(QStringLiteral("--direction is required"));
    direction = direction.trimmed();
    if (direction != QLatin1String("1") && direction != QLatin1String("2"))
        throw UsageError(QStringLiteral("--direction is 1 or 2, got '%1'").arg(direction));
    args.requireNoRest();

    Tdata_Mod dm;
    configureDataModule(dm, args);
    TDepositData data(dm);
    data.GetDepositInfoData(trader, firm, session, direction);
    // The model reads the dataset that GetDepositInfoData has just filled, so it must be built
    // after that call.
    TDepositModel model(data.DepositCDS);
    const QList<int> columns = TDepositModel::visibleColumns();
    QStringList captions;
    for (const int c : columns)
        captions.append(DepositColumns()[c].caption);
    out(gridLine(captions));
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (const int c : columns)
            cells.append(model.displayText(r, c));
        out(gridLine(cells));
    }
    return 0;
}

// Registration happens during static initialization. The command map in commands() is created on
// first use, so these entries can be added before main runs.
const CliRegistrar viewReg("view",
                           "view --url BASE --trader ID --session ID --direction DIRECTION [--view NAME] "
                           "[--page N] [--page-size S] [--archive] [--filter COLUMN=TEXT]... [--collapse] "
                           "[--details NUM_LOT | --delete NUM_LOT --session-key KEY]",
                           runView);
const CliRegistrar depositReg("deposit",
                              "deposit --url BASE --trader ID --firm ID --session ID --direction CODE",
                              runDeposit);

} // namespace

} // namespace tramelo::cli
