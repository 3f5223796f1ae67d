#pragma once

#include "app/ViewAlignment.h"
#include "views/UniViewPage.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollBar;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace tramelo {

class Tdata_Mod;
class TLookupCombo;
class TdepositForm;
struct TMainWindowState;

// The filed-bids view: the page logic of TUniViewPage shown in a bid tree
// with its header selectors, filter row, details panel and paging status
// bar. It fills the tab "Поданные заявки".
class TUniView : public QWidget, public ViewAlignment {
    Q_OBJECT
public:
    // bidType and marketType are taken as the main window passes them; the
    // view does not use them.
    TUniView(Tdata_Mod &dataModule, const TMainWindowState &host, int bidType, int marketType,
             int idClientGridNumber, QWidget *parent = nullptr);
    ~TUniView() override;

    TUniViewPage &page() { return *m_page; }
    const TUniViewPage &page() const { return *m_page; }

    // Header.
    QComboBox *cbxNaprav = nullptr;
    QComboBox *cbxView = nullptr;
    QComboBox *cbxPageSize = nullptr;
    QToolButton *btnInfo = nullptr;      // "Подробнее о заявке"
    QToolButton *depositBtn = nullptr;   // "Расчет задатка на сессию"
    // Filter row and its clear button.
    QTableWidget *cxTreeList1 = nullptr;
    QToolButton *btnFilter = nullptr;
    // Bid tree and details.
    QTreeView *cxDBTreeList1 = nullptr;
    QSplitter *cxSplitter1 = nullptr;
    QWidget *side_Panel = nullptr;
    QWidget *participant_Block = nullptr;
    QTreeWidget *cxTreeList2 = nullptr;  // participant details
    QTreeWidget *cxTreeList3 = nullptr;  // bid details
    // Status bar.
    QScrollBar *cxScrollBar1 = nullptr;
    QLabel *lblCurList = nullptr;
    QLabel *pnlViewAct = nullptr;
    QLabel *pnlAllLot = nullptr;

    TdepositForm *depositForm = nullptr;
    int iDepositBtnVFirst = 0;

    // Commands of the main window.
    virtual void GetFirstPage(int id_session, int id_trader);
    void CloseVg();
    void GetLotIdGoods(QString &sIdGood, QString &sAddGood) const;
    bool DelDBLot(int id_trader);
    int GetFocusBeforeDel() const;
    // The focused row's lot as a deletion names it: "Лот № 15: <good>", with
    // the number of its positions when it has sub-lots; empty for no row.
    QString focusedLotText() const;
    void SetFocusAfterDel(int iIdGood);
    void depositBtnClick();
    void setReasonRejectColumn();
    // Tree rows of the page shown.
    bool hasRows() const;
    QModelIndex focusedRow() const;
    void focusRow(const QModelIndex &row);
    // Repaints the bid tree (the deposit window asks for it).
    void repaintTree();
    // Releases the deposit button.
    void resetDepositBtn();
    // Hides the deposit window, if there is one; the button stays as it is.
    void hideDepositWindow();

    // Filter texts as typed; the clear button empties them.
    void setFilterText(int column, const QString &text);
    QString filterText(int column) const;
    void btnFilterClick();

    // Paging through the status bar's scroll bar.
    void cxScrollBar1Change(int position);
    void btnInfoClick();

    void realignPanels() override;
    void restoreTreeLayout() override;

signals:
    // The deposit window closed or its record changed: the main window
    // releases and repaints through its own services.
    void depositWindowClosed();
    // The user changed what the view shows (direction, view, page size, the
    // archived session) or cleared the filter: the main window searches
    // again. Only once both selectors are set.
    void searchRequested();

protected:
    TUniView(Tdata_Mod &dataModule, const TMainWindowState &host, std::unique_ptr<TUniViewPage> page,
             QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QWidget *headerPanel() const { return m_header; }
    // Shows the page's state: rows, status bar, column visibility.
    void showPage();
    // Asks for a search when the view can show something.
    void requestSearch();
    virtual bool readyToSearch() const;

    Tdata_Mod &data_Mod;
    const TMainWindowState &m_host;

private:
    void build();
    void buildFilterRow();
    void applyColumnVisibility();
    void fitColumns();
    void syncFilterTexts();
    void expandLoadedRows();
    void showDetails();
    void focusChanged(const QModelIndex &current);
    void showOkrbHint(const QPoint &globalPos, const QString &label);

    std::unique_ptr<TUniViewPage> m_page;
    QWidget *m_header = nullptr;
    QTimer *m_hintTimer = nullptr;
    bool m_loading = false;
    bool m_paging = false;
    bool m_relayoutPending = false;
};

// The archive view: the filed-bids view with its own archived-session
// selector; nothing is deleted here and there is no deposit button.
class TUniArchView : public TUniView {
    Q_OBJECT
public:
    TUniArchView(Tdata_Mod &dataModule, const TMainWindowState &host, int bidType, int marketType,
                 int idClientGridNumber, QWidget *parent = nullptr);

    TUniArchViewPage &archPage();

    TLookupCombo *name_session_LookCombo = nullptr;
    QLabel *number_ses_Label = nullptr;
    QLabel *time_session_Label = nullptr;
    QLabel *stage_session_Label = nullptr;   // stays hidden
    QLabel *cur_date_Label = nullptr;        // stays hidden

    void GetFirstPage(int id_session, int id_trader) override;
    void GetLotIdGoods(QString &sIdGood, QString &sAddGood, QString &sIsAnalog) const;

    void name_session_LookComboPropertiesInitPopup();
    void name_session_LookComboPropertiesCloseUp();

protected:
    bool readyToSearch() const override;

private:
    QVariant m_shownSession; // the archived session chosen at the last close-up
};

} // namespace tramelo
