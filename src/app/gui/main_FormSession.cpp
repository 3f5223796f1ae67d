// The session and participant panel and the commands of the view pages.
#include "app/gui/main_Form.h"

#include "app/FiledLots.h"
#include "app/SessionPanelRules.h"
#include "editor/EditorHost.h"
#include "editor/gui/UUniForm.h"
#include "platform/ClientDataSet.h"
#include "platform/MessageBox.h"
#include "platform/gui/LookupCombo.h"
#include "remote/DataSource.h"
#include "remote/data_Unit.h"
#include "views/gui/UniView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tramelo {

namespace {

// These values are compared with cxPageControl1's current index, so the tabs must stand in this
// order.
enum Page { ViewPage = 0, ArchivePage = 1, EditPage = 2 };

// Suspends the window's painting for a scope.
struct UpdatesSuspended {
    QWidget *w;
    bool was;
    explicit UpdatesSuspended(QWidget *widget) : w(widget), was(widget->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~UpdatesSuspended() { w->setUpdatesEnabled(was); }
};

// A field that does not exist reads as an empty string; fieldValue below gives a null QVariant,
// which toInt() turns into 0.
QString fieldText(ClientDataSet &ds, const char *name)
{
    const auto f = ds.findField(QString::fromLatin1(name));
    return f ? f->asString() : QString();
}

QVariant fieldValue(ClientDataSet &ds, const char *name)
{
    const auto f = ds.findField(QString::fromLatin1(name));
    return f ? f->value() : QVariant();
}

} // namespace

// The hourglass is pushed before the command runs. The guard's destructor unchecks the button and
// pops the cursor on every exit, including an exception thrown by the command.
void Tmain_Form::runCommand(QAction *button, const std::function<void()> &command, bool hourglass)
{
    if (hourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Release {
        QAction *button;
        bool hourglass;
        ~Release()
        {
            if (button)
                button->setChecked(false);
            if (hourglass)
                QApplication::restoreOverrideCursor();
        }
    } release{button, hourglass};
    command();
}

// Either action may be null; only the ones given change.
void Tmain_Form::setCommandEnabled(QAction *button, QAction *item, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
    if (item)
        item->setEnabled(enabled);
}

// Null when row 0 has no item in that column.
QVariant Tmain_Form::participantCell(int column) const
{
    const QTableWidgetItem *cell = cxGrid1TableView1->item(0, column);
    return cell ? cell->data(Qt::DisplayRole) : QVariant();
}

// ------------------------------------------------------------ session choice

void Tmain_Form::cxLookupComboBox1PropertiesInitPopup()
{
    // The session list is fetched anew each time the drop-down opens.
    data_Mod.GetSessionsData(QStringLiteral("OIL"));
}

// Only marks the change; the work happens in cxLookupComboBox1PropertiesCloseUp. With editors
// open, the bid panel is cleared and, off the editing page, the commands are recomputed.
void Tmain_Form::name_session_LookComboPropertiesEditValueChanged()
{
    NameSessionLookComboChanged = 1;
    if (FormList.isEmpty())
        return;
    my_bid_Panel->clear();
    if (cxPageControl1->currentIndex() != EditPage)
        UpdateCommandsForViewPage();
}

// Acts only after a change was marked. The mark is cleared first, so another close-up without a
// change does nothing.
void Tmain_Form::cxLookupComboBox1PropertiesCloseUp()
{
    if (NameSessionLookComboChanged == 0)
        return;
    NameSessionLookComboChanged = 0;
    // Cancel there leaves the shown session in place, with the selector already set back to it.
    if (!confirmSessionChangeWithUnsentLots())
        return;
    UpdatesSuspended suspended(this);

    QLabel *const values[] = {number_ses_Label, time_session_Label, stage_session_Label, cur_date_Label};
    // With no session picked, the labels are hidden and all pages are disabled; id_session keeps
    // its old value.
    if (name_session_LookCombo->currentText().isEmpty() || name_session_LookCombo->editValue().isNull()) {
        for (QLabel *l : values)
            l->hide();
        cxPageControl1->setEnabled(false);
        return;
    }
    // Values are read from the record sessions_CDS is positioned on, the one the selector chose.
    ClientDataSet &s = data_Mod.sessions_CDS;
    id_type_market = fieldValue(s, "id_type_market").toInt();
    id_session_stage = fieldValue(s, "id_session_stage").toInt();
    time_session_Label->setText(fieldText(s, "time_begin"));
    stage_session_Label->setText(fieldText(s, "name_session_stage"));
    cur_date_Label->setText(fieldText(s, "cur_date"));
    const int session = fieldValue(s, "id_session").toInt();
    number_ses_Label->setText(QString::number(session));
    vPriceStepPercent = fieldValue(s, "price_step");
    for (QLabel *l : values)
        l->show();

    // Edit stays off until a search fills a view; search is on.
    setCommandEnabled(tool_edit_TB, tool_edit, false);
    setCommandEnabled(tool_seek_TB, tool_seek, true);

    name_session_LookCombo->setToolTip(fieldText(s, "name_session"));
    CurrentSessionType() = fieldValue(s, "id_session_type");

    cxPageControl1->setEnabled(true);
    // id_session changes only here, after confirmSessionChangeWithUnsentLots compared the choice
    // with the old value.
    id_session = session;

    // A broker firm reloads its clients, which also clears any client chosen before.
    if (firm_is_broker)
        LoadBrokerClients();

    buildSessionViews();
    setFieldAnalogForUniForm();
    // The next step is the view's direction.
    // The view is laid out only once this handler returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (UniView && cxPageControl1->currentIndex() == ViewPage)
                UniView->cbxNaprav->setFocus();
        },
        Qt::QueuedConnection);
}

// Returns true without asking when nothing is unsent, no session was shown yet, the session labels
// are hidden, nothing is chosen, or the same session is chosen again. Yes discards the editors and
// No keeps them; Cancel, the default, and closing the box keep the old session and return false.
bool Tmain_Form::confirmSessionChangeWithUnsentLots()
{
    const int unsent = unsentLotCount();
    const QVariant chosen = name_session_LookCombo->editValue();
    if (unsent == 0 || id_session == 0 || number_ses_Label->isHidden() || chosen.isNull()
        || chosen.toInt() == id_session)
        return true;
    // The editors' rows were built from the lists and dates of the session
    // shown: filed in another they are often refused. The trader decides.
    MessageBoxRequest question{
        QStringLiteral("В редакторе есть неотправленные заявки: %1.\n\n"
                       "Да — очистить редактор и перейти на сессию № %2.\n"
                       "Нет — перейти на сессию № %2, сохранив заявки (они будут поданы на нее).\n"
                       "Отмена — остаться на сессии № %3.")
            .arg(unsent)
            .arg(chosen.toInt())
            .arg(id_session),
        QStringLiteral("Смена сессии"), MsgIcon::Question, MsgButtons::YesNoCancel};
    question.defaultButton = MsgResult::Cancel;
    switch (showMessageBox(question)) {
    case MsgResult::Yes:
        discardEditors();
        return true;
    case MsgResult::No:
        return true;
    default:
        break;
    }
    // The session shown stays: the selector and its record go back to it.
    name_session_LookCombo->setEditValue(id_session);
    if (TDataSource *source = name_session_LookCombo->source()) {
        const int row = source->rowOf(u"ID_SESSION", id_session);
        if (row >= 0)
            source->setCurrentRow(row);
    }
    // The bid panel, cleared by the value-change handler, gets the group name back.
    my_bid_Panel->setText(cbGoodsGroup->currentText());
    return false;
}

// Deleting a null pointer does nothing, so the first session needs no special case. The new views
// are built after the caller has set id_session.
void Tmain_Form::buildSessionViews()
{
    // The views of the previous session go with it.
    delete UniView;
    delete UniArchView;
    UniView = new TUniView(data_Mod, *this, 11, 1, 0, view_TabSheet);
    view_TabSheet->layout()->addWidget(UniView);
    registerAlignedView(UniView);
    // When the deposit window closes, the button is reset and the view repainted.
    connect(UniView, &TUniView::depositWindowClosed, this, [this] {
        resetDepositBtn();
        repaintUniView();
    });
    UniView->depositBtn->setEnabled(true);
    UniView->depositBtn->hide();
    // The silent probe decides whether the deposit button is shown.
    UniView->depositBtn->setChecked(true);
    // The same check, set and uncheck sequence around depositBtnClick is used after a delete and
    // on return to the view page.
    UniView->iDepositBtnVFirst = 1;
    UniView->depositBtnClick();
    UniView->depositBtn->setChecked(false);

    UniArchView = new TUniArchView(data_Mod, *this, 11, 1, 0, arch_TabSheet);
    arch_TabSheet->layout()->addWidget(UniArchView);
    registerAlignedView(UniArchView);

    // A changed selector searches at once, as the search command does.
    for (TUniView *view : {UniView, static_cast<TUniView *>(UniArchView)})
        connect(view, &TUniView::searchRequested, this,
                [this] { runCommand(tool_seek_TB, [this] { tool_seek_TBClick(); }, true); });
}

// ------------------------------------------------------------ broker clients

void Tmain_Form::LoadBrokerClients()
{
    // A client chosen earlier is cleared from the grid, the two combo boxes and reg_number_client
    // before the list is reloaded.
    QTableWidget *g = cxGrid1TableView1;
    const QVariant client = participantCell(ClientColumn);
    if (!client.isNull() && !client.toString().isEmpty()) {
        g->item(0, ClientColumn)->setText(QString());
        g->item(0, ClRegNumColumn)->setText(QString());
        g->item(0, TypeAgreementColumn)->setText(QString());
        ClientComboBox->setCurrentIndex(-1);
        ClAgreementsComboBox->setCurrentIndex(-1);
        reg_number_client.clear();
    }
    // The firm goes as the second argument, the provider's id_session.
    data_Mod.GetGetClientPowerData(id_trader, id_firm);
    ClientDataSet &clients = data_Mod.client_power_CDS;
    // An empty list leaves the combo box and the client commands as they were.
    if (clients.isEmpty())
        return;
    ClientComboBox->clear();
    // The combo box gets one entry per record, in dataset order; the selection is then left empty.
    for (clients.first(); !clients.eof(); clients.next())
        ClientComboBox->addItem(fieldText(clients, "CLIENT_NAME_SHORT"));
    ClientComboBox->setCurrentIndex(-1);
    client_show->setVisible(true);
    client_show->setEnabled(true);
    client_show_TB->setVisible(true);
    client_show_TB->setEnabled(true);
}

void Tmain_Form::client_show_TBClick()
{
    ToggleClientColumns();
}

// Hiding clears the branch value only when its column was shown. Showing adds the branch column
// only when firm_branch_CDS is open and has records, and the grid width follows that choice.
void Tmain_Form::ToggleClientColumns()
{
    QTableWidget *g = cxGrid1TableView1;
    if (show_client_combo == 1) {
        g->setColumnHidden(ClientColumn, true);
        g->setColumnHidden(ClRegNumColumn, true);
        if (!g->isColumnHidden(FirmBranchColumn)) {
            g->setColumnHidden(FirmBranchColumn, true);
            g->item(0, FirmBranchColumn)->setData(Qt::DisplayRole, QVariant());
            FirmBranchComboBox->setCurrentIndex(-1);
            vid_firm_branch = QVariant();
        }
        g->setColumnHidden(TypeAgreementColumn, true);
        show_client_combo = 0;
        client_show_TB->setChecked(false);
        g->setFixedWidth(kParticipantGridWidth);
    } else {
        g->setColumnHidden(ClientColumn, false);
        g->setColumnHidden(ClRegNumColumn, false);
        const bool branches = data_Mod.firm_branch_CDS.active() && !data_Mod.firm_branch_CDS.isEmpty();
        if (branches)
            g->setColumnHidden(FirmBranchColumn, false);
        g->setColumnHidden(TypeAgreementColumn, false);
        show_client_combo = 1;
        client_show_TB->setChecked(true);
        g->setFixedWidth(branches ? 1209 : 945);
    }
    // The grid height is refitted after either change.
    fitParticipantGridHeight();
}

// iShowAgreementsComboBox mirrors the flag as 1 or 0.
void Tmain_Form::setAgreementPick(bool pick)
{
    iShowAgreementsComboBox = pick ? 1 : 0;
    // The cell is a drop-down only while the agreement type is to be picked.
    ClAgreementsComboBox->setEnabled(pick);
}

void Tmain_Form::ClientComboBoxPropertiesCloseUp()
{
    // Pick mode is turned off first, so it stays off when the client is empty or is not found in
    // client_power_CDS.
    setAgreementPick(false);
    const QString text = ClientComboBox->currentText();
    if (text.isEmpty())
        return;
    ClientDataSet &clients = data_Mod.client_power_CDS;
    if (!clients.active() || !clients.locate(u"CLIENT_NAME_SHORT", text))
        return;
    reg_number_client = fieldText(clients, "CLIENT_REGNUM");
    QTableWidget *g = cxGrid1TableView1;
    // Painting is paused so that both cells change in one repaint.
    g->setUpdatesEnabled(false);
    g->item(0, ClientColumn)->setText(text);
    g->item(0, ClRegNumColumn)->setText(reg_number_client);
    g->setUpdatesEnabled(true);
    id_firm_client = fieldValue(clients, "ID_CLIENT").toInt();

    ClientDataSet &agreements = data_Mod.cdsGetClientToBrokerAgreements;
    // The dataset is closed before its parameters change, so that open() queries with the new
    // client and firm.
    agreements.close();
    agreements.params().paramByName(u"reg_number").setValue(reg_number_client);
    agreements.params().paramByName(u"id_firm").setValue(id_firm);
    agreements.open();
    const int count = agreements.recordCount();
    // The kind is read from the first agreement only; with no agreements it stays null.
    QVariant kind;
    if (count > 0) {
        agreements.first();
        kind = fieldValue(agreements, "id_docum_inventory");
    }
    // agreementChoice decides from the count and the kind. None shows the message and stops;
    // otherwise the cell and its combo box may be set, the pick enabled and the firm branches
    // loaded, each independently.
    const auto choice = TSessionPanelRules::agreementChoice(count, kind);
    if (choice.none) {
        showMessageBox({TSessionPanelRules::kNoAgreements, QString(), MsgIcon::None, MsgButtons::Ok});
        return;
    }
    if (choice.setCell) {
        g->item(0, TypeAgreementColumn)->setText(choice.cellText);
        ClAgreementsComboBox->setCurrentIndex(ClAgreementsComboBox->findText(choice.cellText));
    }
    if (choice.pick)
        setAgreementPick(true);
    if (choice.loadBranches)
        GetFirmBranchData();
}

// ------------------------------------------------------------ goods groups

void Tmain_Form::cbGoodsGroupPropertiesInitPopup()
{
    // The name shown is remembered before the lists are cleared, so it can be selected again
    // below.
    sNameStatGroup = cbGoodsGroup->currentText();
    int result = 0;
    saArray = data_Mod.GetIvosk_Loader().GetNsiData1(0, id_type_market, id_session, QStringLiteral("70"), result);
    // Signals stay blocked while both lists are refilled, so no change handler runs on half-filled
    // lists.
    const QSignalBlocker block(cbGoodsGroup);
    cbGoodsGroup->clear();
    cbGoodsGroupStatCode->clear();
    // An odd last name has no code; it is listed with none.
    const auto items = TSessionPanelRules::goodsGroupItems(saArray);
    cbGoodsGroup->addItems(items.names);
    cbGoodsGroupStatCode->addItems(items.codes);
    // The group shown before stays shown until another is chosen.
    cbGoodsGroup->setCurrentIndex(cbGoodsGroup->findText(sNameStatGroup));
}

QString Tmain_Form::findItem() const
{
    return TSessionPanelRules::findItem(saArray, cbGoodsGroup->currentText());
}

void Tmain_Form::cbGoodsGroupPropertiesCloseUp()
{
    // An empty choice falls back to the group remembered when the popup opened, if there was one.
    if (cbGoodsGroup->currentText().isEmpty() && !sNameStatGroup.isEmpty())
        cbGoodsGroup->setCurrentIndex(cbGoodsGroup->findText(sNameStatGroup));
    my_bid_Panel->setText(cbGoodsGroup->currentText());
    bool ok = false;
    // A code that is not an integer becomes -1. Choosing the group whose editor is already shown
    // does nothing more.
    int code = findItem().toInt(&ok);
    if (!ok)
        code = -1;
    if (code == current_form)
        return;
    // The editor is shown before the command states, which depend on getUniFormObj, are
    // recomputed.
    ShowEditorForBidType(code);
    UpdateCommandsForEditorPage();
    setCommandEnabled(tool_seek_TB, tool_seek, false);
    setCommandEnabled(edit_window_TB, edit_window, false);
    setCommandEnabled(view_window_TB, view_window, true);
    setCommandEnabled(tool_add_TB, tool_add, true);
    setFieldAnalogForUniForm();
}

// ------------------------------------------------------------ stage check

bool Tmain_Form::ConfirmSessionStage()
{
    // The stage is queried afresh for id_session, and the labels show it even when bids are
    // closed; the warning comes only in that case.
    ClientDataSet &c = data_Mod.confirm_sess_stage_CDS;
    c.close();
    c.params().paramByName(u"id_session").setValue(id_session);
    c.open();
    stage_session_Label->setText(fieldText(c, "name_session_stage"));
    cur_date_Label->setText(fieldText(c, "cur_date"));
    if (!TSessionPanelRules::stageTakesBids(fieldValue(c, "id_session_stage").toInt())) {
        showMessageBox({TSessionPanelRules::stageClosedMessage(id_session), QString(), MsgIcon::Warning, MsgButtons::Ok});
        return false;
    }
    return true;
}

void Tmain_Form::send_update_TBClick()
{
    // The button ends unchecked whatever the result; the labels and the warning are the visible
    // effect.
    const bool passed = ConfirmSessionStage();
    send_update_TB->setChecked(passed);
    send_update_TB->setChecked(false);
}

// ------------------------------------------------------------ commands

void Tmain_Form::tool_seek_TBClick()
{
    // A search needs a session shown; otherwise the trader is told to choose one.
    if (number_ses_Label->text().isEmpty() || number_ses_Label->isHidden()) {
        showMessageBox({QStringLiteral("Необходимо произвести выбор сессии!"), QString(), MsgIcon::None, MsgButtons::Ok});
        return;
    }
    const int page = cxPageControl1->currentIndex();
    // The view is reloaded on the view page, or on any page when a send left sSaveForSession set.
    // A pending send keeps iMyBidIsSelected, and the mark is cleared either way.
    if (UniView && (page == ViewPage || !sSaveForSession.isEmpty())) {
        UniView->GetFirstPage(id_session, id_trader);
        UniView->CloseVg();
        if (sSaveForSession.isEmpty())
            iMyBidIsSelected = 0;
        sSaveForSession.clear();
    }
    if (UniArchView && page == ArchivePage) {
        UniArchView->GetFirstPage(id_session, id_trader);
        UniArchView->CloseVg();
    }
    setCommandEnabled(tool_edit_TB, tool_edit, true);
    setCommandEnabled(tool_del_TB, tool_del, false);
    // The view's caption decides own-bids mode. The first text sets iMyBidIsSelected to 1 and
    // enables delete; the second sets it to 0 and disables delete. If a caption held both texts,
    // the second wins.
    if (page == ViewPage && UniView) {
        const QString view = UniView->cbxView->currentText();
        if (view.contains(QStringLiteral("Мои заявки"))) {
            iMyBidIsSelected = 1;
            setCommandEnabled(tool_del_TB, tool_del, true);
        }
        if (view.contains(QStringLiteral("отделом"))) {
            iMyBidIsSelected = 0;
            setCommandEnabled(tool_del_TB, tool_del, false);
        }
    }
}

void Tmain_Form::tool_del_TBClick()
{
    const int page = cxPageControl1->currentIndex();
    // On the editing page, the focused editor row is removed, provided a goods group is chosen.
    if (page == EditPage) {
        if (cbGoodsGroup->currentText().isEmpty())
            return;
        TUniForm *editor = getUniFormObj();
        if (editor && editor->rows().focusedRow().isValid())
            editor->DelNode();
        else
            showMessageBox({QStringLiteral("Не выбрана запись для удаления!"), QString(), MsgIcon::None, MsgButtons::Ok});
        return;
    }
    // On the view page, a lot can be deleted only in own-bids mode.
    if (page == ViewPage && iMyBidIsSelected == 0) {
        showMessageBox({QStringLiteral("Удаление заявки в режиме просмотра,отличном от \"Мои заявки\", невозможно!"),
                        QString(), MsgIcon::None, MsgButtons::Ok});
        return;
    }
    if (page != ViewPage || !UniView)
        return;
    const QString lot = UniView->focusedLotText();
    if (lot.isEmpty()) {
        showMessageBox({QStringLiteral("Не выбрана запись для удаления!"), QString(), MsgIcon::None, MsgButtons::Ok});
        return;
    }
    // The question names the lot, and Enter answers No: the focus moves on to
    // the next lot afterwards, and a second Delete and Enter must not take it.
    MessageBoxRequest question{
        QStringLiteral("Вы действительно хотите удалить выбранный Вами лот из торговой системы?\n\n") + lot,
        QStringLiteral("Подтверждение удаления лота"), MsgIcon::Question, MsgButtons::YesNo};
    question.defaultButton = MsgResult::No;
    if (showMessageBox(question) != MsgResult::Yes)
        return;
    // The focus target is taken before the search reloads the view, then restored; the deposit
    // probe then runs again, as after a session change.
    UniView->DelDBLot(id_trader);
    const int next = UniView->GetFocusBeforeDel();
    tool_seek_TBClick();
    UniView->SetFocusAfterDel(next);
    UniView->depositBtn->setChecked(true);
    UniView->iDepositBtnVFirst = 1;
    UniView->depositBtnClick();
    UniView->depositBtn->setChecked(false);
}

void Tmain_Form::tool_edit_TBClick()
{
    // Works from the focused row of the view or archive page; with no focused row there it does
    // nothing.
    const int page = cxPageControl1->currentIndex();
    QString sIdGood, sAddGood, sIsAnalog;
    TUniView *from = nullptr;
    if (page == ViewPage && UniView) {
        if (!UniView->focusedRow().isValid())
            return;
        UniView->GetLotIdGoods(sIdGood, sAddGood);
        from = UniView;
    } else if (page == ArchivePage && UniArchView) {
        if (!UniArchView->focusedRow().isValid())
            return;
        UniArchView->GetLotIdGoods(sIdGood, sAddGood, sIsAnalog);
        from = UniArchView;
    }
    // The goods groups as the list offers them, and the lot's among them.
    cbGoodsGroupPropertiesInitPopup();
    // The group comes from the row's id_stat_group; with no source row, or a missing value, it is
    // 0.
    int group = 0;
    if (from) {
        const auto v = from->page().model.value(from->focusedRow(), u"id_stat_group");
        group = v.toInt();
    }
    // An index of -1, when the group is not in the list, leaves no group selected.
    const int item = cbGoodsGroupStatCode->findText(QString::number(group));
    {
        const QSignalBlocker block(cbGoodsGroup);
        cbGoodsGroup->setCurrentIndex(item);
    }
    my_bid_Panel->setText(cbGoodsGroup->currentText());
    // The editor is shown and the editing page selected before the lot is loaded, so the lot goes
    // into the editor of that group.
    ShowEditorForBidType(group);
    cxPageControl1->setCurrentIndex(EditPage);
    TUniForm *editor = getUniFormObj();
    if (!editor || !from)
        return;
    if (page == ViewPage) {
        // View lots pass the own-bids mode; archive lots pass "0" and their analog flag.
        editor->GetDBEditLot(sIdGood, sAddGood, QString::number(iMyBidIsSelected), QString());
        // The trader's own lot is edited in place.
        if (iMyBidIsSelected == 1)
            editor->rows().iSessNumber = number_ses_Label->text().toInt();
    } else {
        editor->GetDBEditLot(sIdGood, sAddGood, QStringLiteral("0"), sIsAnalog);
    }
    UpdateCommandsForEditorPage();
    editor->update();
}

void Tmain_Form::tool_add_TBClick()
{
    // On the editing page a group must be chosen. On the other pages the row goes to the editor of
    // current_form, if one exists.
    if (cxPageControl1->currentIndex() == EditPage && cbGoodsGroup->currentText().isEmpty())
        return;
    if (TUniForm *editor = getUniFormObj())
        editor->AddRow();
}

void Tmain_Form::tool_send_TBClick()
{
    TUniForm *editor = getUniFormObj();
    if (!editor)
        return;
    // The send result is optional: no value, or any outcome other than Accepted, leaves the lot
    // counted as unsent. sSaveForSession is set after every send attempt, accepted or not.
    const std::optional<SendResult> sent = editor->SendBid();
    // The lot filed is no longer work to lose, until it changes again.
    if (sent && sent->outcome == SendOutcome::Accepted) {
        if (auto *lots = editor->findChild<TFiledLots *>(QString(), Qt::FindDirectChildrenOnly))
            lots->markSent(editor->rows().focusedRow());
    }
    // The next visit to the filed bids refreshes them once.
    sSaveForSession = number_ses_Label->text();
}

void Tmain_Form::cxPageControl1PageChanging(int newIndex)
{
    // A notice for the page already shown is ignored, so the work below runs once per real change.
    if (newIndex == m_shownPage)
        return;
    m_shownPage = newIndex;
    UpdatesSuspended suspended(this);
    switch (newIndex) {
    case ViewPage:
        UpdateCommandsForViewPage();
        // A pending send reloads the filed bids through runCommand, with the hourglass shown.
        if (!sSaveForSession.isEmpty())
            runCommand(tool_seek_TB, [this] { tool_seek_TBClick(); }, true);
        if (UniView) {
            UniView->repaintTree();
            // A checked deposit button is shown and its window refreshed; otherwise the silent
            // probe runs again.
            if (UniView->depositBtn->isChecked()) {
                UniView->depositBtn->show();
                UniView->depositBtnClick();
            } else {
                UniView->depositBtn->setChecked(true);
                UniView->iDepositBtnVFirst = 1;
                UniView->depositBtnClick();
                UniView->depositBtn->setChecked(false);
            }
        }
        break;
    case ArchivePage:
        UpdateCommandsForViewPage();
        // The archive allows no delete, and allows edit only while the archive view has rows; an
        // open deposit window is hidden.
        setCommandEnabled(tool_del_TB, tool_del, false);
        setCommandEnabled(tool_edit_TB, tool_edit, UniArchView && UniArchView->hasRows());
        if (UniArchView)
            UniArchView->repaintTree();
        if (UniView && UniView->depositBtn->isChecked())
            UniView->hideDepositWindow();
        break;
    case EditPage:
        setCommandEnabled(tool_send_TB, tool_send, true);
        setCommandEnabled(tool_add_TB, tool_add, true);
        setCommandEnabled(tool_del_TB, tool_del, true);
        // Loading and saving lots need an editor for current_form.
        lots_load->setEnabled(getUniFormObj() != nullptr);
        lots_save->setEnabled(getUniFormObj() != nullptr);
        if (UniView) {
            if (UniView->depositBtn->isChecked())
                UniView->hideDepositWindow();
            UniView->depositBtn->hide();
        }
        DisableEditAndSeek();
        break;
    default:
        break;
    }
}

void Tmain_Form::DisableEditAndSeek()
{
    setCommandEnabled(tool_edit_TB, tool_edit, false);
    setCommandEnabled(tool_seek_TB, tool_seek, false);
}

// Editing commands go off. Search needs a chosen session with its stage label shown. Edit comes on
// once the view has rows, and delete comes on with it only in own-bids mode.
void Tmain_Form::UpdateCommandsForViewPage()
{
    lots_load->setEnabled(false);
    lots_save->setEnabled(false);
    setCommandEnabled(tool_add_TB, tool_add, false);
    setCommandEnabled(tool_del_TB, tool_del, false);
    setCommandEnabled(tool_send_TB, tool_send, false);
    if (!name_session_LookCombo->editValue().isNull()) {
        setCommandEnabled(tool_seek_TB, tool_seek, !stage_session_Label->isHidden());
        setCommandEnabled(tool_edit_TB, tool_edit, false);
    } else {
        setCommandEnabled(tool_seek_TB, tool_seek, false);
    }
    setCommandEnabled(file_open_TB, file_open, false);
    setCommandEnabled(file_save_TB, file_save, false);
    if (UniView && UniView->hasRows()) {
        setCommandEnabled(tool_edit_TB, tool_edit, true);
        if (iMyBidIsSelected == 1)
            setCommandEnabled(tool_del_TB, tool_del, true);
    }
}

void Tmain_Form::UpdateCommandsForEditorPage()
{
    DisableEditAndSeek();
    // Loading and saving lots need both a named group and an editor, while the other five commands
    // need just a named group.
    const bool chosen = !cbGoodsGroup->currentText().isEmpty() && getUniFormObj();
    lots_load->setEnabled(chosen);
    lots_save->setEnabled(chosen);
    if (!cbGoodsGroup->currentText().isEmpty()) {
        for (auto [button, item] : {std::pair{tool_add_TB, tool_add}, std::pair{tool_del_TB, tool_del},
                                    std::pair{tool_send_TB, tool_send}, std::pair{file_open_TB, file_open},
                                    std::pair{file_save_TB, file_save}})
            setCommandEnabled(button, item, true);
    }
}

// This and resetDepositBtn do nothing until a session has built UniView.
void Tmain_Form::repaintUniView()
{
    if (UniView)
        UniView->repaintTree();
}

void Tmain_Form::resetDepositBtn()
{
    if (UniView)
        UniView->resetDepositBtn();
}

} // namespace tramelo
