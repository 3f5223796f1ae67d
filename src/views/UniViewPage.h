#pragma once

#include "views/UniViewModel.h"

#include "platform/ClientDataSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace tramelo {

class Tdata_Mod;
class Ivosk_Loader;

// The texts of the view selector.
namespace viewnames {
inline const QString kAllBids = QStringLiteral("Все заявки");
inline const QString kMyBids = QStringLiteral("Мои заявки");
inline const QString kMyRejectedBids = QStringLiteral("Мои заявки, отклоненные отделом");
inline const QString kSale = QStringLiteral("продажа");
inline const QString kPurchase = QStringLiteral("покупка");
} // namespace viewnames

// Rows a page asks for: page 1 from row 0 to s, page n from s(n-1)+1 to sn.
struct PageBounds {
    int first = 0;
    int last = 0;
};
PageBounds ViewPageBounds(int pageSize, int page);

// The paging scroll bar of a view's status bar.
struct PageScrollBar {
    int minimum = 1;
    int maximum = 2;
    int position = 1;
    bool enabled = true;
};
// The scroll bar's range for position k with total t and page size s: from
// 1 to the number of pages (1 when the total fills less than a page), the
// position k brought within it.
void ApplyScrollRange(PageScrollBar &bar, int total, int pageSize, int k);

// "first-last" of a page's range label (the first page starts at 1).
QString ViewRangeText(int first, int last);

// Lines of the details panel: a label and its text.
struct DetailLine {
    QString label;
    QString value;
};
struct ViewDetails {
    QList<DetailLine> bid;          // " Информация о заявке"
    QList<DetailLine> participant;  // " Информация об участнике"
    bool showParticipant = false;
    QString nameOkrb;               // classifier name of the lot (the hint)
};

// The filed-bids view without its widgets: the column template, the view
// parameter string, counting and paging, the analogue and rejection-reason
// columns, the identifiers the commands take, deletion and the details. The
// widgets set the selector and filter texts, call it and show its state.
class TUniViewPage {
public:
    TUniViewPage(Tdata_Mod &dataModule, int idClientGridNumber);
    virtual ~TUniViewPage();
    TUniViewPage(const TUniViewPage &) = delete;
    TUniViewPage &operator=(const TUniViewPage &) = delete;

    Tdata_Mod &data_Mod;
    const int idClientGridNumber;
    QList<views::TMyRecord> lsumList;  // one per template column
    Ivosk_Loader &IL;

    // State of the last GetFirstPage and of the page shown.
    int id_session_view = 0;
    int id_trader_view = 0;
    int iCurrentPage = 1;
    int iFirst = 0;
    int iLast = 0;
    QString sParams;
    int iGetFromArch = 0;
    int iShowVgPanel = 0;
    int iBtnInfoPressed = 0;
    int iFirstExpand = 1;
    QString gsNameOkrb;

    // The page's rows (provider "odpViewN") and the bid tree over them.
    ClientDataSet cdsView;
    TUniViewModel model;

    // What the header controls hold.
    QString direction;                 // cbxNaprav, empty at start
    QString viewName;                  // cbxView, empty at start
    QString pageSizeText = QStringLiteral("40"); // cbxPageSize
    // The filter cell of every column (template order); empty when none.
    QStringList filterTexts;
    // What the status bar shows.
    QString totalText = QStringLiteral("0");          // pnlAllLot
    QString currentPageText = QStringLiteral("1");    // lblCurList
    QString rangeText = QStringLiteral("1-40");       // pnlViewAct
    PageScrollBar scrollBar;
    bool btnInfoDown = false;

    // Reads the column template (provider "odpUniViewTemplate"); the view's
    // creation.
    void buildColumns();
    int pageSize() const;

    virtual QString BuildViewParams();
    // The analogue value of the current row; null unless analogues trade.
    virtual QVariant GetAnalogValue();
    virtual QVariant GetSessionType();
    // Counts, loads page 1 and sets the status bar. Nothing is loaded
    // until both selectors hold a value.
    virtual void GetFirstPage(int id_session, int id_trader);
    // Loads the page iCurrentPage (rows per the page bounds).
    void loadPage();
    // The scroll bar moved (paging); a position past the last page loads
    // the last page.
    void scrollTo(int position);
    // The rejection reason is shown only for the trader's rejected bids.
    void setReasonRejectColumn();
    // Shows or hides the analogue column by the current row and session type.
    void updateAnalogColumn();

    // The dataset's current record follows the focused row.
    void setCurrent(const QModelIndex &row);
    QModelIndex current() const;

    // Identifiers of a row for the editor: a lot with sub-lots gives its
    // id_good twice, a lot without sub-lots its id_good and an empty text,
    // a sub-lot its lot's id_good twice.
    void GetLotIdGoods(const QModelIndex &row, QString &sIdGood, QString &sAddGood) const;
    // The lot to focus after deleting the row's lot: its next sibling, else
    // the previous one; -1 when none.
    int GetFocusBeforeDel(const QModelIndex &row) const;
    QModelIndex SetFocusAfterDel(int iIdGood);
    // Deletes the row's lot on the server; false when refused or not sent.
    // Raises after its message when the call fails.
    bool DelDBLot(const QModelIndex &row, int id_trader);
    // The session key a deletion carries, read at the moment of the call:
    // the login component's unless set otherwise.
    std::function<QString()> sessionKey;
    // The server's answer to the last deletion sent (VNRET, VsRetStr); null
    // and empty when nothing was sent.
    QVariant delLotRet;
    QString delLotRetStr;

    // The details of a row; nullopt when they could not be loaded (the
    // panel closes without a message).
    std::optional<ViewDetails> loadDetails(const QModelIndex &row);

protected:
    virtual bool archive() const { return false; }
    // vsFromOff of the bid-details read for a row.
    virtual QString detailsFromOff(const QModelIndex &row) const;
    // vsFromOff of the participant-details and classifier reads.
    virtual QString archiveMarker() const;
    // The row's ANALOG while the analogue column is shown, else 0.
    QVariant shownAnalog(const QModelIndex &row) const;
    QList<DetailLine> bidDetails(const QModelIndex &row);
    QList<DetailLine> participantDetails(const QModelIndex &row);
};

// The archive view: an archived session chosen in its own selector, every
// read marked as archive reading.
class TUniArchViewPage : public TUniViewPage {
public:
    TUniArchViewPage(Tdata_Mod &dataModule, int idClientGridNumber);

    QVariant vTypeSessionOff;  // type of the archived session chosen
    QString numberText;        // number_ses_Label: the archived session's number
    QString timeText;          // time_session_Label

    // The archived session chosen: the current row of arch_sess_CDS.
    void chooseSession();
    QString BuildViewParams() override;
    QVariant GetAnalogValue() override;
    QVariant GetSessionType() override;
    // Uses the archived session chosen here; warns when there is none.
    void GetFirstPage(int id_session, int id_trader) override;
    // The base identifiers and the archive marker of the row.
    void GetLotIdGoods(const QModelIndex &row, QString &sIdGood, QString &sAddGood, QString &sIsAnalog) const;

protected:
    bool archive() const override { return true; }
    QString detailsFromOff(const QModelIndex &row) const override;
    QString archiveMarker() const override;
};

} // namespace tramelo
