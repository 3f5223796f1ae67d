// The bid editors of the main window: one per bid type, created on first
// use and kept until the window closes.
#include "app/gui/main_Form.h"

#include "app/FiledLots.h"
#include "editor/EditorHost.h"
#include "editor/ModelRowAccess.h"
#include "editor/UslOplUnitNew.h"
#include "editor/gui/UUniForm.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace tramelo {

namespace {

// The session context the editors read, always current: nothing is copied.
class MainFormEditorHost : public TEditorHost {
public:
    // The host holds a reference to the window, not copies, so every getter reads the window's
    // fields at the moment it is called; editorHost() keeps the host in the window's m_editorHost.
    explicit MainFormEditorHost(Tmain_Form &form) : f(form) {}

    int idTrader() const override { return f.id_trader; }
    int idFirm() const override { return f.id_firm; }
    // The trader, firm and client names come from row 0 of the participant grid, and read as empty
    // when that cell has no item.
    QString traderFio() const override { return cell(Tmain_Form::FIOColumn); }
    QString firmShortName() const override { return cell(Tmain_Form::FirmColumn); }
    QString brokerRegNumber() const override { return f.reg_number_broker; }
    // Acting for a client needs two things: the client columns are shown (show_client_combo is 1,
    // set by ToggleClientColumns), and a registration number was chosen in
    // ClientComboBoxPropertiesCloseUp.
    bool actingForClient() const override { return f.show_client_combo == 1 && !f.reg_number_client.isEmpty(); }
    QString clientRegNumber() const override { return f.reg_number_client; }
    QString clientName() const override { return cell(Tmain_Form::ClientColumn); }
    QVariant firmBranch() const override { return f.vid_firm_branch; }
    // While the label is hidden, as after choosing no session, the editors get an empty text
    // rather than a stale number.
    QString sessionNumberText() const override
    {
        return f.number_ses_Label->isHidden() ? QString() : f.number_ses_Label->text();
    }
    QString sessionStartText() const override
    {
        return f.time_session_Label->isHidden() ? QString() : f.time_session_Label->text();
    }
    int marketType() const override { return f.id_type_market; }
    QVariant priceStepPercent() const override { return f.vPriceStepPercent; }
    QString goodsGroupText() const override { return f.cbGoodsGroup->currentText(); }
    // Reads the code text of the chosen goods group through findItem; text that is not an integer
    // gives -1, the same fallback cbGoodsGroupPropertiesCloseUp uses.
    int goodsGroupCode() const override
    {
        bool ok = false;
        const int code = f.findItem().toInt(&ok);
        return ok ? code : -1;
    }
    // The label shows whatever count the caller passes; the callers in this window pass the
    // editor's top-level lot count.
    void setBidCount(int topLevelRows) override { f.lblBidsCounter->setText(QString::number(topLevelRows)); }

private:
    QString cell(int column) const
    {
        const QTableWidgetItem *item = f.cxGrid1TableView1->item(0, column);
        return item ? item->text() : QString();
    }
    Tmain_Form &f;
};

} // namespace

// The host is created on first use and kept for the window's life, so the pointer CreateEditor
// hands to each editor's payment terms stays valid.
TEditorHost &Tmain_Form::editorHost()
{
    if (!m_editorHost)
        m_editorHost = std::make_unique<MainFormEditorHost>(*this);
    return *m_editorHost;
}

// A linear search of FormList by bid type, returning the list position or -1; ShowEditorForBidType
// calls CreateEditor just when this gives -1, so a type is listed once.
int Tmain_Form::IndexOfEditor(int bidType) const
{
    for (int i = 0; i < FormList.size(); ++i) {
        if (FormList[i].indx == bidType)
            return i;
    }
    return -1;
}

// Gives the editor of current_form, or null when no editor of that type is listed, e.g. after
// discardEditors sets current_form to 0.
TUniForm *Tmain_Form::getUniFormObj() const
{
    const int i = IndexOfEditor(current_form);
    return i >= 0 ? static_cast<TUniForm *>(FormList[i].form) : nullptr;
}

// The form owns everything built here: the row access and the payment terms are reparented to it,
// and TFiledLots is created as its child. Deleting the form, on failure or in discardEditors,
// therefore deletes them too.
void Tmain_Form::CreateEditor(int bidType)
{
    // The editor's payment terms and delivery work on its focused row.
    auto *rowAccess = new TModelRowAccess;
    auto *terms = new TUslOplIntrnlNew(data_Mod, &editorHost(), rowAccess);
    auto *form = new TUniForm(editorHost(), data_Mod, terms, bid_TabSheet);
    rowAccess->setParent(form);
    terms->setParent(form);
    // Set after the form exists, because the rows the access works on belong to the form.
    rowAccess->model = &form->rows();
    // The payment-terms frame asks for the moments of bid type 6, whatever the editor serves.
    terms->iBidType = 6;
    // For example, bid type 12 gives the object name UniForm_12.
    form->setObjectName(QStringLiteral("UniForm_%1").arg(bidType));
    bid_TabSheet->layout()->addWidget(form);
    // UniForm points at the new form while Create runs. On failure it goes back to the last editor
    // in FormList, which is the most recently created one and not necessarily the one that was
    // shown.
    UniForm = form;
    TBidRowModel &rows = form->rows();
    // The row model gets its bid type, market and session before Create is called.
    rows.bid_type = bidType;
    rows.type_market = id_type_market;
    rows.id_session = id_session;
    try {
        form->Create(bidType, id_type_market);
    } catch (...) {
        // No template, no editor: the list and the editor shown stay as they
        // were and the caller's handler reports the error.
        delete form;
        UniForm = FormList.isEmpty() ? nullptr : static_cast<TUniForm *>(FormList.last().form);
        throw;
    }
    // The editor is listed only after Create succeeded, so a bid type whose template failed is
    // tried again the next time it is chosen.
    FormList.append({form, bidType});
    // Which of its lots are filed as they stand.
    new TFiledLots(form->rows(), form);
    current_form = bidType;
    form->setVisible(true);
}

void Tmain_Form::ShowEditorForBidType(int bidType)
{
    // On every exit, exceptions included, the guard pops all override cursors, however many were
    // pushed, not just one.
    struct Cursor {
        ~Cursor()
        {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    } normalCursor;
    const int i = IndexOfEditor(bidType);
    if (i < 0) {
        // With current_form 0 nothing counts as shown. The shown editor is hidden before creation
        // and shown again if creation throws; the exception then goes on to the caller.
        TUniForm *shown = current_form != 0 ? getUniFormObj() : nullptr;
        if (shown)
            shown->hide();
        try {
            CreateEditor(bidType);
        } catch (...) {
            if (shown)
                shown->show();
            throw;
        }
        // UniFormUslOpl follows the editor just created.
        UniFormUslOpl = UniForm;
    } else if (bidType != current_form) {
        // An existing editor of another type is swapped in by visibility; choosing the type
        // already shown changes nothing but the counter below.
        if (TUniForm *shown = getUniFormObj())
            shown->hide();
        auto *form = static_cast<TUniForm *>(FormList[i].form);
        form->show();
        form->update();
        current_form = bidType;
        UniFormUslOpl = form;
    }
    // The counter is refreshed in every branch, from the editor UniFormUslOpl now names.
    if (UniFormUslOpl)
        editorHost().setBidCount(UniFormUslOpl->rows().lotCount());
}

// Nothing happens unless UniForm is visible within this window and has visible columns. The call
// then goes to the editor of current_form, which can differ from UniForm.
void Tmain_Form::setFieldAnalogForUniForm()
{
    if (!UniForm || !UniForm->isVisibleTo(this) || UniForm->rows().visibleColumns().isEmpty())
        return;
    if (TUniForm *shown = getUniFormObj())
        shown->setFieldAnalog();
}

// Editors without a TFiledLots child add nothing; e.g. editors with 2 and 3 unsent lots give 5.
int Tmain_Form::unsentLotCount() const
{
    int unsent = 0;
    for (const TMyRec &rec : FormList) {
        if (const auto *sent = rec.form->findChild<TFiledLots *>(QString(), Qt::FindDirectChildrenOnly))
            unsent += sent->unsentCount();
    }
    return unsent;
}

void Tmain_Form::discardEditors()
{
    // FormList is emptied before any form is deleted, so code reached while the forms are
    // destroyed finds no editors listed.
    const QList<TMyRec> editors = std::exchange(FormList, {});
    for (const TMyRec &rec : editors)
        delete rec.form;
    UniForm = nullptr;
    UniFormUslOpl = nullptr;
    current_form = 0;
    {
        // The blocker keeps the cleared goods group from emitting change signals.
        const QSignalBlocker block(cbGoodsGroup);
        cbGoodsGroup->setCurrentIndex(-1);
    }
    sNameStatGroup.clear();
    my_bid_Panel->clear();
    lblBidsCounter->clear();
    // Command states are recomputed only when the editing page is the one shown.
    if (cxPageControl1->currentIndex() == cxPageControl1->indexOf(edit_TabSheet))
        UpdateCommandsForEditorPage();
}

} // namespace tramelo
