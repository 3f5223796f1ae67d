// The connect command: settings, path discovery, update check, login, the
// service addresses, the notice board and the participant row.
#include "app/gui/main_Form.h"
#include "platform/gui/LookupCombo.h"

#include "app/ConnectionSettings.h"
#include "app/SessionPanelRules.h"
#include "platform/AnsiCodePage.h"
#include "platform/KeyboardLayout.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTableWidget>
#include <QTabWidget>

#include <exception>

namespace tramelo {

namespace {

// Gives the path at index i, or an empty string when the list is shorter, so a short path list
// yields empty addresses instead of an out-of-range read.
QString pathAt(const QStringList &paths, int i)
{
    return i < paths.size() ? paths.at(i) : QString();
}

// Rethrows the stored exception to get its text: the program's Error gives its message, a standard
// exception its what() read as UTF-8, and anything else a fixed "unknown error" text.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace

QString Tmain_Form::exePath() const
{
    // A path set through setExePath wins; otherwise the running program's own file is used, so the
    // settings file is looked for beside it.
    return m_exePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_exePath;
}

void Tmain_Form::TerminateApplication()
{
    // The flag is set before onTerminate runs, so terminateRequested() is true even when a test
    // replaces onTerminate with something that keeps running, or leaves it empty.
    m_terminateRequested = true;
    if (onTerminate)
        onTerminate();
}

void Tmain_Form::tool_connect_TBClick()
{
    // Both connect commands are disabled whether or not the connection succeeded; the layout
    // active before is kept in LKL before switching to Russian.
    Connect_DBClick();
    tool_connect_TB->setEnabled(false);
    Connect_DB->setEnabled(false);
    LKL = KeyboardLayout::activeName();
    KeyboardLayout::activate(QString::fromLatin1(KeyboardLayout::kRussian));
}

void Tmain_Form::Connect_DBClick()
{
    const bool connected = ConnectToServer(); // a failed connection has already asked the program to end
    // The page control is shown even after a failure; by then every failing path of
    // ConnectToServer has called TerminateApplication.
    cxPageControl1->setVisible(true);
    cxPageControl1->setCurrentIndex(0);
    tool_connect_TB->setEnabled(false);
    Connect_DB->setEnabled(false);
    // The trader's next step is choosing a session, from the keyboard too.
    if (connected)
        name_session_LookCombo->setFocus();
}

void Tmain_Form::tbNoticeClick()
{
    data_Mod.MessageBoard1.Execute();
}

void Tmain_Form::ReadSettings()
{
    ReadConnectionSettings(exePath(), data_Mod.Rovian1, data_Mod.UpdateComp1);
}

void Tmain_Form::DiscoverServicePaths()
{
    TRovian &rovian = data_Mod.Rovian1;
    try {
        ReadSettings();
        // A false result from discovery ends the application at once; an exception only shows its
        // text and falls through.
        if (!rovian.Execute()) {
            TerminateApplication();
            return;
        }
    } catch (...) {
        // The empty base path stops the sequence later.
        showInfo(ConnectionFailureText(errorText(std::current_exception())));
    }
    // The proxy values are copied even after an exception, so later steps always get whatever the
    // discovery component holds.
    sProxy = rovian.Proxy();
    sUserProxy = rovian.ProxyUserName();
    sPasswordProxy = rovian.ProxyPassword();
}

bool Tmain_Form::RunAccessSequence()
{
    // Steps run in a fixed order: discovery, proxy setup, update check, login, then the notice
    // board. Of the discovered paths, index 1 is the update server, 2 the login address and 3 the
    // notice board. Each failing step asks the application to end and returns false.
    DiscoverServicePaths();

    TRovian &rovian = data_Mod.Rovian1;
    TUpdateComp &update = data_Mod.UpdateComp1;
    data_Mod.SetProxy(sProxy, sUserProxy, sPasswordProxy);
    update.setProxyServer(sProxy);
    update.setProxyUser(sUserProxy);
    update.setProxyPass(sPasswordProxy);

    const QStringList paths = rovian.Paths();
    update.setServerPath(pathAt(paths, 1));
    // The update server path is set before this check, so it is in place even when an empty base
    // path stops the sequence.
    if (rovian.BasePath().isEmpty()) {
        TerminateApplication();
        return false;
    }

    update.PrepareFiles(exePath());
    // Any nonzero result of the update run ends the application.
    if (update.Execute() != 0) {
        TerminateApplication();
        return false;
    }

    TClientLogin &login = data_Mod.ClientLogin1;
    login.Proxy = sProxy;
    login.ProxyUserName = sUserProxy;
    login.ProxyPassword = sPasswordProxy;
    login.LoginURL = pathAt(paths, 2);
    if (!login.Execute()) {
        TerminateApplication();
        return false;
    }
    id_trader = login.TraderID();
    id_firm = login.FirmID();

    // The notice board's proxy strings are 8-bit ones.
    TMessageBoard &board = data_Mod.MessageBoard1;
    board.setProxy(throughAnsi(rovian.Proxy()));
    board.setProxyUserName(throughAnsi(rovian.ProxyUserName()));
    board.setProxyPassword(throughAnsi(rovian.ProxyPassword()));
    board.setURL(pathAt(paths, 3));
    return true;
}

bool Tmain_Form::ConnectToServer()
{
    if (!RunAccessSequence())
        return false;

    // Reached only after access succeeded: the base path goes to the data module, the notice board
    // is shown and the session selector enabled.
    data_Mod.SetServiceBase(data_Mod.Rovian1.BasePath());
    data_Mod.MessageBoard1.Execute();
    name_session_LookCombo->setEnabled(true);

    ClientDataSet &firm = data_Mod.firm_name_CDS;
    // The dataset is closed first so that open() runs again with the new firm and trader ids.
    firm.close();
    firm.params()[0].setValue(id_firm);   // id_firm
    firm.params()[1].setValue(id_trader); // id_trader
    firm.open();
    // If filling the row throws, the broker flag, active_connect and the notice button are left as
    // they were.
    FillParticipantRow();

    firm_is_broker = firm.fieldByName(u"id_firm_type").asInteger() == 2;
    reg_number_broker = firm.fieldByName(u"reg_number").asString();
    active_connect = 1;
    tbNotice->setEnabled(true);
    return true;
}

void Tmain_Form::FillParticipantRow()
{
    ClientDataSet &firm = data_Mod.firm_name_CDS;
    QTableWidget *g = cxGrid1TableView1;
    // Writes one field of the current firm record into row 0; the cell item must already exist.
    const auto put = [&](int column, const char *field) {
        g->item(0, column)->setText(firm.fieldByName(QString::fromLatin1(field)).asString());
    };
    g->setUpdatesEnabled(false);
    try {
        put(FIOColumn, "fio");
        put(TrRegNumColumn, "trader_reg_num");
        put(FirmColumn, "name_sh");
        put(FirmRegNumColumn, "reg_number");
    } catch (...) {
        // The branch list is loaded whatever happened to the row; the row's
        // own error is the one reported.
        g->setUpdatesEnabled(true);
        // The branch load's own errors are swallowed here so that the rethrow reports the row's
        // error; the grid height is not refitted on this path.
        try {
            GetFirmBranchData();
        } catch (...) {
        }
        throw;
    }
    g->setUpdatesEnabled(true);
    fitParticipantGridHeight();
    GetFirmBranchData();
}

void Tmain_Form::GetFirmBranchData()
{
    // A result of -1 means no branch list applies: the drop-down, the branch id and the column are
    // left untouched.
    const int firmId = TSessionPanelRules::branchFirmId(client_show_TB->isVisible(), participantCell(ClientColumn),
                                                        participantCell(ClRegNumColumn).toString(), id_firm);
    if (firmId == -1)
        return;

    data_Mod.GetFirmBranchData(id_trader, id_firm, firmId);
    ClientDataSet &branches = data_Mod.firm_branch_CDS;
    FirmBranchComboBox->clear();
    // The chosen branch is cleared on every reload. The empty first item is added only when
    // branches exist, so empty text always means no branch.
    vid_firm_branch = QVariant();
    if (!branches.isEmpty()) {
        FirmBranchComboBox->addItem(QString());
        for (branches.first(); !branches.eof(); branches.next())
            FirmBranchComboBox->addItem(branches.fieldByName(u"NAME_SHORT").asString());
    }

    QTableWidget *g = cxGrid1TableView1;
    // The width changes only when the column's state actually flips, so repeated loads with the
    // same result keep the grid's width.
    const bool shown = !g->isColumnHidden(FirmBranchColumn);
    if (branches.isEmpty() && shown) {
        g->setColumnHidden(FirmBranchColumn, true);
        g->setFixedWidth(g->width() - 264);
    } else if (!branches.isEmpty() && !shown) {
        g->setColumnHidden(FirmBranchColumn, false);
        g->setFixedWidth(g->width() + 264);
    }
    fitParticipantGridHeight();
}

void Tmain_Form::FirmBranchComboBoxPropertiesCloseUp()
{
    // The branch list opened or closed: the agreement type is no longer picked.
    setAgreementPick(false);
    const QString text = FirmBranchComboBox->currentText();
    // Empty text clears the branch id and leaves the cell as it is.
    if (text.isEmpty()) {
        vid_firm_branch = QVariant();
        return;
    }
    ClientDataSet &branches = data_Mod.firm_branch_CDS;
    // When the dataset is closed or the name is not found, the previous branch id stays, but the
    // cell still shows the text.
    if (branches.active() && branches.locate(u"NAME_SHORT", text))
        vid_firm_branch = branches.fieldByName(u"id_firm_branch").value();
    cxGrid1TableView1->item(0, FirmBranchColumn)->setText(text);
}

} // namespace tramelo
