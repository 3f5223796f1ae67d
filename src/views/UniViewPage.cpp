/*
 * Drives a paged bid view over the view dataset and the tree model. buildColumns reads the grid
 * template into model columns, lsumList and one empty filter text per column. GetFirstPage stores
 * the session and trader, asks the loader for the bid count and loads page one. loadPage and
 * scrollTo then reopen cdsView for one page's record bounds, built from sParams, and keep the
 * scroll bar's range and position on the page shown. Deletion, details and OKRB lookups use other
 * datasets of the data module and read the row's fields from the model. The archive subclass sets
 * iGetFromArch to 1 and takes its session number and type from the archive session dataset.
 */
#include "views/UniViewPage.h"

#include "editor/EditorHost.h"
#include "editor/sumAndRound.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "remote/DelLotCheck.h"
#include "remote/data_Unit.h"

#include <algorithm>
#include <cmath>

namespace tramelo {

namespace {

// Sent as the archive flag (vsFromOff, the count request) when iGetFromArch is 1, and used as the
// archive marker.
const QString kYes = QStringLiteral("YES");
const QString kGoodsOriginal = QStringLiteral("GOODS_ORIGINAL");
const QString kAnalogues = QStringLiteral("IS_TRADE_ANALOGUES");

// A value counts as off only when it is null or amountValue reads it as exactly 0. A non-null
// value that amountValue yields no number for counts as set.
bool isZeroOrNull(const QVariant &v)
{
    if (v.isNull())
        return true;
    const auto n = amountValue(v);
    return n && *n == 0;
}

// Rounds to the nearest integer, so 3.6 gives 4. Null or non-numeric values give 0, which never
// matches the analogue session type 4.
int sessionTypeOf(const QVariant &v)
{
    const auto n = amountValue(v);
    return n ? int(std::lround(*n)) : 0;
}

} // namespace

// For pageSize 40: page 1 (or any page ≤ 1) gives 0..40, page 2 gives 41..80, page 3 gives
// 81..120.
PageBounds ViewPageBounds(int pageSize, int page)
{
    if (page <= 1)
        return {0, pageSize};
    return {pageSize * (page - 1) + 1, pageSize * page};
}

void ApplyScrollRange(PageScrollBar &bar, int total, int pageSize, int k)
{
    // The range is the pages the total fills, at least one, and the position
    // lies within it: paging never goes past the data, and the position shown
    // is always the page shown.
    if (pageSize <= 0)
        pageSize = 40;
    // Total 95 with pageSize 40 gives ceil(2.375) = 3 pages; a total of 0 or less gives 1.
    const int pages = total > 0 ? int(std::ceil(float(total) / float(pageSize))) : 1;
    bar.minimum = 1;
    bar.maximum = std::max(pages, 1);
    // With 3 pages, a request for position 7 becomes 3 and a request for 0 becomes 1.
    bar.position = std::clamp(k, bar.minimum, bar.maximum);
    bar.enabled = true;
}

// A first bound of 0 is printed as 1, so page 1 reads "1-40" and page 2 reads "41-80".
QString ViewRangeText(int first, int last)
{
    return QString::number(first == 0 ? 1 : first) + QLatin1Char('-') + QString::number(last);
}

// ------------------------------------------------------------------ the view

TUniViewPage::TUniViewPage(Tdata_Mod &dataModule, int gridNumber)
    : data_Mod(dataModule)
    , idClientGridNumber(gridNumber)
    , IL(dataModule.GetIvosk_Loader())
    , cdsView(QStringLiteral("cdsView"), QStringLiteral("odpViewN"), &dataModule.SoapConnection1)
{
    // The lambda reads the login's key each time it is called, so DelDBLot sends the key current
    // at deletion.
    sessionKey = [this] { return data_Mod.ClientLogin1.SessionKey(); };
    // The old page provider stays declared; the view only marks it.
    data_Mod.frm_goods_CDS.params().createParam(FieldType::String, QStringLiteral("sess"), ParamType::Input);
}

TUniViewPage::~TUniViewPage() = default;

// " 25 " gives 25; empty, non-numeric, zero or negative text falls back to 40.
int TUniViewPage::pageSize() const
{
    bool ok = false;
    const int s = pageSizeText.trimmed().toInt(&ok);
    return ok && s > 0 ? s : 40;
}

// Reopens the template dataset with the grid number as parameter "one" and makes one column per
// template record, in record order.
void TUniViewPage::buildColumns()
{
    ClientDataSet &t = data_Mod.cdsUniViewTemplate;
    t.close();
    t.params().clear();
    t.params().createParam(FieldType::Integer, QStringLiteral("one"), ParamType::Input).setValue(idClientGridNumber);
    t.open();
    QList<ViewColumn> columns;
    lsumList.clear();
    const auto text = [&t](const char *name) {
        const auto f = t.findField(QString::fromLatin1(name));
        return f ? f->asString() : QString();
    };
    const auto number = [&t](const char *name) -> QVariant {
        const auto f = t.findField(QString::fromLatin1(name));
        return f ? f->value() : QVariant();
    };
    for (t.first(); !t.eof(); t.next()) {
        ViewColumn c;
        c.name = text("name");
        const QString header = text("name_header");
        c.caption = header.isEmpty() ? c.name : header;
        // A column is hidden only when its visibility is null or zero.
        c.visible = !isZeroOrNull(number("visibility"));
        c.width = number("FIELD_WIDTH");
        // iColumnNum is the column's position, matching the model's column index.
        c.rec.iColumnNum = int(columns.size());
        c.rec.sCorrespondFieldName = text("NAME_CORRESPOND_FIELD");
        const auto kind = amountValue(number("client_grid_number"));
        // client_grid_number is rounded; when it is missing or not a number the filter cell is the
        // plain text field (1).
        c.rec.iEditType = kind ? int(std::lround(*kind)) : 1;
        // lsumList is rebuilt alongside the columns and holds the same records in the same order.
        lsumList.append(c.rec);
        columns.append(c);
    }
    model.setColumns(columns);
    // One empty filter text per column, indexed like the model's columns; earlier filters are
    // dropped.
    filterTexts = QStringList(columns.size(), QString());
    iCurrentPage = 1;
    // Overrides the template's visibility of REASON_REJECTION according to the current view name.
    setReasonRejectColumn();
}

// Filters go in the order of the visible columns, without the analogue column. That column's text
// is sent apart, only when it exists and is visible. filterTexts.value gives an empty string for
// an index beyond the list. The result is kept in sParams for the count and page requests.
QString TUniViewPage::BuildViewParams()
{
    ViewParamInput in;
    in.idSession = id_session_view;
    in.direction = direction;
    in.viewName = viewName;
    in.idTrader = id_trader_view;
    in.archive = archive();
    const int analog = model.columnIndex(kAnalogues);
    for (const int c : model.visibleColumns()) {
        if (c == analog)
            continue;
        in.filters.append(filterTexts.value(c));
    }
    if (analog >= 0 && model.columnVisible(analog))
        in.analogFilter = filterTexts.value(analog);
    sParams = BuildViewParamString(in);
    return sParams;
}

// Only session type 4 has an analogue value: the analog field of cdsView's current record.
// Otherwise, or when cdsView is closed or empty, the value is null.
QVariant TUniViewPage::GetAnalogValue()
{
    if (sessionTypeOf(CurrentSessionType()) != 4)
        return {};
    const auto f = cdsView.active() && cdsView.recordCount() > 0 ? cdsView.findField(u"analog") : std::nullopt;
    return f ? f->value() : QVariant();
}

QVariant TUniViewPage::GetSessionType()
{
    return CurrentSessionType();
}

// The ids are stored even when an empty view name or direction stops the load.
void TUniViewPage::GetFirstPage(int id_session, int id_trader)
{
    id_session_view = id_session;
    id_trader_view = id_trader;
    btnInfoDown = false;
    scrollBar.position = 1;
    iShowVgPanel = 0;
    iBtnInfoPressed = 0;
    if (viewName.isEmpty() || direction.isEmpty())
        return;
    const QString view = viewName.trimmed();
    // Uses the trimmed view name; these two views set iShowVgPanel, which makes loadDetails add
    // participant lines.
    if (view == viewnames::kMyBids || view == viewnames::kMyRejectedBids)
        iShowVgPanel = 1;

    BuildViewParams();
    int count = 0;
    QString retStr;
    IL.GetViewBidCountN(sParams, iGetFromArch == 1 ? kYes : QString(), count, retStr);
    // On a zero count the loader's message, if any, is shown, and totalText and iCurrentPage keep
    // their earlier values.
    if (count == 0) {
        if (!retStr.isEmpty())
            showMessageBox({retStr, QString(), MsgIcon::None, MsgButtons::Ok});
    } else {
        iCurrentPage = 1;
        totalText = QString::number(count);
    }
    loadPage();
    // totalText that is not a number reads as 0, giving a single page.
    ApplyScrollRange(scrollBar, totalText.toInt(), pageSize(), 1);
    rangeText = ViewRangeText(iFirst, iLast);
    setReasonRejectColumn();
    updateAnalogColumn();
}

// A current page of 0 loads nothing. Otherwise the parameters are rebuilt each time, so edited
// filter texts take effect on every page change.
void TUniViewPage::loadPage()
{
    if (iCurrentPage == 0)
        return;
    BuildViewParams();
    const PageBounds b = ViewPageBounds(pageSize(), iCurrentPage);
    iFirst = b.first;
    iLast = b.last;
    data_Mod.frm_goods_CDS.close();
    cdsView.close();
    Params &p = cdsView.params();
    p.clear();
    p.createParam(FieldType::String, QStringLiteral("VSPARAMS"), ParamType::Input).setValue(sParams);
    p.createParam(FieldType::String, QStringLiteral("vsFromOff"), ParamType::Input)
        .setValue(iGetFromArch == 1 ? kYes : QString());
    p.createParam(FieldType::Integer, QStringLiteral("VNFIRST"), ParamType::Input).setValue(iFirst);
    p.createParam(FieldType::Integer, QStringLiteral("VNLAST"), ParamType::Input).setValue(iLast);
    p.createParam(FieldType::Cursor, QStringLiteral("VpCursor"), ParamType::Output);
    p.createParam(FieldType::String, QStringLiteral("VsRetStr"), ParamType::Output).setValue(QString());
    // If the open fails, the model is emptied so the grid shows no rows of the previous page, and
    // the exception goes on to the caller.
    try {
        cdsView.open();
    } catch (...) {
        model.clear();
        throw;
    }
    // Loading expands every lot without swapping values.
    iFirstExpand = 0;
    model.load(cdsView);
    iFirstExpand = 1;
}

// A total of "0" pins the position to 1 without loading. Otherwise the position is clamped,
// becomes the current page and is loaded. Total 95, pageSize 40 and position 7 load page 3,
// records 81..120, shown as "81-120".
void TUniViewPage::scrollTo(int position)
{
    if (totalText == QLatin1String("0")) {
        scrollBar.position = 1;
        return;
    }
    ApplyScrollRange(scrollBar, totalText.toInt(), pageSize(), position);
    currentPageText = QString::number(scrollBar.position);
    iCurrentPage = scrollBar.position;
    loadPage();
    rangeText = ViewRangeText(iFirst, iLast);
}

// Visible only in the my-rejected-bids view; viewName is compared as is, without trimming.
void TUniViewPage::setReasonRejectColumn()
{
    const int c = model.columnIndex(u"REASON_REJECTION");
    if (c >= 0)
        model.setColumnVisible(c, viewName == viewnames::kMyRejectedBids);
}

// Needs a loaded page, since the value comes from cdsView's current record. The column shows only
// for a non-zero analogue, session type 4 and a direction other than sale.
void TUniViewPage::updateAnalogColumn()
{
    const QVariant v = GetAnalogValue();
    const int c = model.columnIndex(kAnalogues);
    if (c < 0)
        return;
    model.setColumnVisible(c, !isZeroOrNull(v) && sessionTypeOf(GetSessionType()) == 4
                                  && direction != viewnames::kSale);
}

// Model record numbers follow the dataset's order, so a row maps to a cursor position; invalid
// rows and out-of-range records leave the cursor where it is.
void TUniViewPage::setCurrent(const QModelIndex &row)
{
    const int record = model.recordOf(row);
    if (record >= 0 && record < cdsView.recordCount())
        cdsView.moveTo(record);
}

QModelIndex TUniViewPage::current() const
{
    if (!cdsView.active() || cdsView.recordCount() == 0)
        return {};
    return model.indexOfRecord(cdsView.recNo());
}

// A sub-lot reports its parent lot's id_good and a top row its own. sAddGood repeats that id for a
// sub-lot or a lot with sub-lots, and stays empty for a lot without any.
void TUniViewPage::GetLotIdGoods(const QModelIndex &row, QString &sIdGood, QString &sAddGood) const
{
    sIdGood.clear();
    sAddGood.clear();
    if (!row.isValid())
        return;
    const QModelIndex lot = row.parent().isValid() ? row.parent() : row.siblingAtColumn(0);
    const QString id = variantToText(model.value(lot, u"id_good"));
    sIdGood = id;
    if (row.parent().isValid() || model.rowCount(lot) > 0)
        sAddGood = id;
}

// Climbs to the top-level lot and returns the id_good of the next lot, else of the previous one.
// It returns -1 when neither exists or neither has a numeric id.
int TUniViewPage::GetFocusBeforeDel(const QModelIndex &row) const
{
    if (!row.isValid())
        return -1;
    QModelIndex lot = row.siblingAtColumn(0);
    while (lot.parent().isValid())
        lot = lot.parent();
    for (const int step : {1, -1}) {
        const QModelIndex sibling = model.index(lot.row() + step, 0);
        if (sibling.isValid()) {
            const auto id = amountValue(model.value(sibling, u"id_good"));
            if (id)
                return int(*id);
        }
    }
    return -1;
}

// Returns an invalid index, leaving the cursor alone, when no row has that id_good.
QModelIndex TUniViewPage::SetFocusAfterDel(int iIdGood)
{
    const QModelIndex row = model.indexOfGood(iIdGood);
    if (row.isValid())
        setCurrent(row);
    return row;
}

// The result fields are reset first, so after an early refusal they are empty.
bool TUniViewPage::DelDBLot(const QModelIndex &row, int id_trader)
{
    delLotRet = QVariant();
    delLotRetStr.clear();
    if (!row.isValid())
        return false;
    const auto owner = amountValue(model.value(row, u"id_trader"));
    // A missing or non-numeric id_trader is refused like another trader's bid.
    if (!owner || int(*owner) != id_trader) {
        showMessageBox({QStringLiteral("Вы не можете удалить заявку поданную другим трейдером!"), QString(),
                        MsgIcon::None, MsgButtons::Ok});
        return false;
    }
    QModelIndex lot = row.siblingAtColumn(0);
    while (lot.parent().isValid())
        lot = lot.parent();
    // Group 1 for a row inside a lot that has sub-lots (the sub-lot itself or its lot), 0 for a
    // lone lot. The id sent is always the top-level lot's.
    const int group = (row.parent().isValid() || model.rowCount(lot) > 0) ? 1 : 0;
    const auto lotId = amountValue(model.value(lot, u"id_good"));
    const int idGood = lotId ? int(*lotId) : 0;

    ClientDataSet &del = data_Mod.cdsDelLot;
    try {
        del.close();
        Params &p = del.params();
        p.clear();
        p.createParam(FieldType::Integer, QStringLiteral("VNIDGOOD"), ParamType::Input).setValue(idGood);
        p.createParam(FieldType::Integer, QStringLiteral("VNIDGROUP"), ParamType::Input).setValue(group);
        p.createParam(FieldType::Integer, QStringLiteral("VNIDSEL"), ParamType::Input).setValue(1);
        p.createParam(FieldType::String, QStringLiteral("VSIDU"), ParamType::Input)
            .setValue(DelLotCheckValue(id_trader, idGood));
        p.createParam(FieldType::String, QStringLiteral("VSSESSIONKEY"), ParamType::Input)
            .setValue(sessionKey ? sessionKey() : QString());
        p.createParam(FieldType::String, QStringLiteral("VsRetStr"), ParamType::Output).setValue(QString());
        p.createParam(FieldType::Integer, QStringLiteral("VNRET"), ParamType::Output).setValue(0);
        // A failed execute shows a message and rethrows, so the caller sees the error too.
        del.execute();
    } catch (...) {
        showMessageBox({QStringLiteral("Ошибка при удалении лота!"), QString(), MsgIcon::None, MsgButtons::Ok});
        throw;
    }
    const Param *ret = del.params().findParam(u"VNRET");
    const Param *retStr = del.params().findParam(u"VsRetStr");
    delLotRet = ret ? ret->value() : QVariant();
    delLotRetStr = retStr ? retStr->asString() : QString();
    const auto code = ret ? amountValue(ret->value()) : std::nullopt;
    // Only a negative code is a refusal; a null or non-numeric code counts as success. delLotRet
    // and delLotRetStr keep the outputs in both cases.
    if (code && *code < 0) {
        showMessageBox({QStringLiteral("Невозможно удалить выбранный лот!"), QString(), MsgIcon::None, MsgButtons::Ok});
        return false;
    }
    return true;
}

// Gives 0 instead of the row's ANALOG field while the analogue column is hidden.
QVariant TUniViewPage::shownAnalog(const QModelIndex &row) const
{
    if (!model.columnVisible(model.columnIndex(kAnalogues)))
        return 0;
    return model.value(row, u"ANALOG");
}

// The live view asks for details with an empty archive flag.
QString TUniViewPage::detailsFromOff(const QModelIndex &) const
{
    return {};
}

QString TUniViewPage::archiveMarker() const
{
    return {};
}

namespace {

// Opens one of the details datasets for a row of a session.
void openDetails(ClientDataSet &ds, int idGood, int idSession, const QString &fromOff)
{
    // Parameters are recreated on every call, so nothing from the previous row or session remains.
    ds.close();
    Params &p = ds.params();
    p.clear();
    p.createParam(FieldType::Integer, QStringLiteral("VNIDGOOD"), ParamType::Input).setValue(idGood);
    p.createParam(FieldType::Integer, QStringLiteral("VNIDSESSION"), ParamType::Input).setValue(idSession);
    p.createParam(FieldType::String, QStringLiteral("vsFromOff"), ParamType::Input).setValue(fromOff);
    p.createParam(FieldType::Cursor, QStringLiteral("VpCursor"), ParamType::Output);
    p.createParam(FieldType::String, QStringLiteral("VsRetStr"), ParamType::Output).setValue(QString());
    ds.open();
}

// A field the dataset lacks gives an empty text.
QString fieldText(ClientDataSet &ds, const char *name)
{
    const auto f = ds.findField(QString::fromLatin1(name));
    return f ? f->asString() : QString();
}

} // namespace

// One line per details field in dataset order, without BASE_GOOD and SORT. The analogue line
// appears only in a type-4 session with a non-zero shown analogue. Sums are computed once, at the
// first SUM_NDS or PRICE_* field, from the quantity, price and rate seen so far. Example with 2
// digits: quantity 3, price 12.5, ACT "20%" give 37.5 without VAT, 7.5 VAT and 45 with VAT.
QList<DetailLine> TUniViewPage::bidDetails(const QModelIndex &row)
{
    const auto idGood = amountValue(model.value(row, u"id_good"));
    ClientDataSet &ds = data_Mod.cdsGetVgDataTemplate;
    openDetails(ds, idGood ? int(*idGood) : 0, id_session_view, detailsFromOff(row));

    // Amounts are computed with the row's precision (2 when it has none).
    QVariant precision = model.value(row, u"PRECISION");
    // With the fallback of 2, the dereference below always has a number.
    if (!amountValue(precision))
        precision = 2;
    const int digits = int(std::lround(*amountValue(precision)));
    const bool analogues = sessionTypeOf(GetSessionType()) == 4 && !isZeroOrNull(shownAnalog(row));
    std::optional<double> quantity, price, rate, sum, vat;
    bool sumDone = false;
    // The amount of the position and its VAT, once both factors are known.
    const auto computeSum = [&] {
        if (sumDone)
            return;
        sumDone = true;
        if (quantity && price)
            sum = RoundToPrecision(digits, *quantity * *price);
        if (sum && rate)
            vat = RoundToPrecision(digits, *sum * *rate / 100);
    };
    // An amount that cannot be computed has no text; "-" is only for a VAT
    // sum without a rate.
    const auto money = [&](const std::optional<double> &v) {
        return v ? ApplyPrecisionText(floatToStr(*v), precision) : QString();
    };

    QList<DetailLine> lines;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString name = fieldText(ds, "name").trimmed();
        const QString header = fieldText(ds, "name_header");
        // A dataset without field_data gives null, hence an empty text.
        const QVariant data = ds.findField(u"field_data") ? ds.fieldByName(u"field_data").value() : QVariant();
        const QString text = variantToText(data);
        if (name.compare(QLatin1String("BASE_GOOD"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("SORT"), Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(kAnalogues, Qt::CaseInsensitive) == 0 && !analogues)
            continue;
        DetailLine line{header, text};
        if (name.compare(QLatin1String("LOT_VALUE"), Qt::CaseInsensitive) == 0) {
            line.value = FormatAmountText(data, QStringLiteral("LOT_VALUE"));
            quantity = amountValue(data);
        } else if (name.compare(QLatin1String("START_PRICE"), Qt::CaseInsensitive) == 0) {
            const auto p = amountValue(data);
            // Uses the row's PRECISION as it stands, not the fallback of 2.
            line.value = ApplyPrecisionText(p ? floatToStr(*p) : text, model.value(row, u"PRECISION"));
            price = p;
        } else if (name.compare(QLatin1String("ACT"), Qt::CaseInsensitive) == 0) {
            // A rate is read only from text containing '%': "18%" gives 18. A plain "18" gives
            // none, so SUM_NDS shows "-" and the price with VAT equals the sum.
            rate = text.contains(QLatin1Char('%')) ? amountValue(QString(text).remove(QLatin1Char('%')).trimmed())
                                                   : std::nullopt;
        } else if (name.compare(QLatin1String("SUM_NDS"), Qt::CaseInsensitive) == 0) {
            computeSum();
            line.value = rate ? money(vat) : QStringLiteral("-");
        } else if (name.compare(QLatin1String("PRICE_WITHOUT_NDS"), Qt::CaseInsensitive) == 0) {
            computeSum();
            line.value = money(sum);
        } else if (name.compare(QLatin1String("PRICE_WITH_NDS"), Qt::CaseInsensitive) == 0) {
            computeSum();
            // With no VAT computed, the price with VAT is the sum alone.
            line.value = money(sum ? std::optional<double>(*sum + vat.value_or(0)) : std::nullopt);
        }
        lines.append(line);
    }
    // The OKRB name is read from cdsGetNameOkrb after the lookup and kept in gsNameOkrb, which
    // loadDetails copies.
    data_Mod.GetNameOkrb(idGood ? int(*idGood) : 0, archiveMarker());
    gsNameOkrb = fieldText(data_Mod.cdsGetNameOkrb, "name_okrb");
    return lines;
}

// Line i takes field i of the i-th record, since the cursor advances after each line. An empty
// dataset gives six lines with empty values.
QList<DetailLine> TUniViewPage::participantDetails(const QModelIndex &row)
{
    static const QStringList labels = {
        QStringLiteral("Участник торгов"),          QStringLiteral("Рег.№ участника торгов"),
        QStringLiteral("Наименование клиента"),     QStringLiteral("Рег.№ клиента"),
        QStringLiteral("Структурное подразделение"), QStringLiteral("Рег.№ структурного подразделения"),
    };
    const auto idGood = amountValue(model.value(row, u"id_good"));
    ClientDataSet &ds = data_Mod.cdsGetVgFirmData;
    openDetails(ds, idGood ? int(*idGood) : 0, id_session_view, archiveMarker());
    QList<DetailLine> lines;
    ds.first();
    for (int i = 0; i < labels.size(); ++i) {
        QString value;
        if (ds.recordCount() > 0 && i < ds.fieldCount())
            value = ds.field(i).asString();
        lines.append({labels[i], value});
        if (ds.recordCount() > 0)
            ds.next();
    }
    return lines;
}

// An invalid row or any exception while opening the details datasets gives no details at all,
// rather than an error.
std::optional<ViewDetails> TUniViewPage::loadDetails(const QModelIndex &row)
{
    if (!row.isValid())
        return std::nullopt;
    try {
        ViewDetails d;
        d.bid = bidDetails(row);
        d.nameOkrb = gsNameOkrb;
        d.showParticipant = iShowVgPanel == 1;
        if (d.showParticipant)
            d.participant = participantDetails(row);
        return d;
    } catch (...) {
        return std::nullopt;
    }
}

// ------------------------------------------------------------------ archive

TUniArchViewPage::TUniArchViewPage(Tdata_Mod &dataModule, int gridNumber) : TUniViewPage(dataModule, gridNumber)
{
    // Makes the count and page requests send "YES" as their archive flag.
    iGetFromArch = 1;
}

// A closed or empty archive session dataset leaves the previous choice in place.
void TUniArchViewPage::chooseSession()
{
    ClientDataSet &s = data_Mod.arch_sess_CDS;
    if (!s.active() || s.recordCount() == 0)
        return;
    const auto text = [&s](const char *name) {
        const auto f = s.findField(QString::fromLatin1(name));
        return f ? f->asString() : QString();
    };
    numberText = text("id_session");
    timeText = text("time_begin");
    const auto type = s.findField(u"id_session_type");
    // The chosen session's type replaces CurrentSessionType for every analogue decision in this
    // view.
    vTypeSessionOff = type ? type->value() : QVariant();
}

QString TUniArchViewPage::BuildViewParams()
{
    return TUniViewPage::BuildViewParams();
}

QVariant TUniArchViewPage::GetAnalogValue()
{
    if (sessionTypeOf(vTypeSessionOff) != 4)
        return {};
    const auto f = cdsView.active() && cdsView.recordCount() > 0 ? cdsView.findField(u"analog") : std::nullopt;
    return f ? f->value() : QVariant();
}

QVariant TUniArchViewPage::GetSessionType()
{
    return vTypeSessionOff;
}

// The session argument is ignored; the chosen number is used, and non-numeric text gives session
// 0.
void TUniArchViewPage::GetFirstPage(int, int id_trader)
{
    if (numberText.isEmpty()) {
        showMessageBox({QStringLiteral("Не выбрана сессия из архива!"), QString(), MsgIcon::Warning, MsgButtons::Ok});
        return;
    }
    TUniViewPage::GetFirstPage(numberText.toInt(), id_trader);
}

void TUniArchViewPage::GetLotIdGoods(const QModelIndex &row, QString &sIdGood, QString &sAddGood,
                                     QString &sIsAnalog) const
{
    TUniViewPage::GetLotIdGoods(row, sIdGood, sAddGood);
    bool ok = false;
    const int analog = variantToText(model.value(row, u"analog")).trimmed().toInt(&ok);
    // "1" in a type-4 archive session gives GOODS_ORIGINAL; "0", "1.5" or any other session type
    // give "OFF".
    sIsAnalog = ok && analog != 0 && sessionTypeOf(vTypeSessionOff) == 4 ? kGoodsOriginal : QStringLiteral("OFF");
}

QString TUniArchViewPage::detailsFromOff(const QModelIndex &row) const
{
    // A negative shown analogue asks for the original goods; zero, null or a hidden column (shown
    // as 0) give "YES".
    const auto analog = amountValue(shownAnalog(row));
    return analog && *analog < 0 ? kGoodsOriginal : kYes;
}

QString TUniArchViewPage::archiveMarker() const
{
    // Archive rows use "YES" for the OKRB lookup and the participant details.
    return kYes;
}

} // namespace tramelo
