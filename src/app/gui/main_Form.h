#pragma once

#include "app/MainWindowState.h"
#include "app/ViewAlignment.h"
#include "platform/gui/LookupCombo.h"

#include <QCoreApplication>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTableWidget;
class QToolBar;

namespace tramelo {

class Tdata_Mod;
class TEditorHost;
class THelpWindow;
class TUniArchView;
class TUniForm;
class TUniView;

// One bid editor of the run and the bid type it serves.
struct TMyRec {
    QWidget *form = nullptr; // the editor; freed when the window closes
    int indx = 0;            // its bid type
};

// The main window. Its controls are public fields named as the rest of the
// program knows them; toolbar buttons and menu items are separate actions so
// that each can be enabled, hidden or pressed on its own. Check-style buttons
// are checkable actions.
class Tmain_Form : public QMainWindow, public TMainWindowState {
    Q_OBJECT
public:
    // The data module outlives the window.
    explicit Tmain_Form(Tdata_Mod &dataModule, QWidget *parent = nullptr);
    ~Tmain_Form() override;

    Tdata_Mod &data_Mod;

    // Editors created in this run, in creation order.
    QList<TMyRec> FormList;
    TUniForm *UniForm = nullptr;        // the editor created last
    TUniForm *UniFormUslOpl = nullptr;  // the editor shown on the editing tab

    // The bid editors.
    int IndexOfEditor(int bidType) const;
    TUniForm *getUniFormObj() const;
    void ShowEditorForBidType(int bidType);
    void CreateEditor(int bidType);
    void setFieldAnalogForUniForm();
    // Lots in the editors that are not filed as they stand (never sent, sent
    // without success, or changed since).
    int unsentLotCount() const;
    // Frees every editor and its rows; the next goods-group choice builds
    // the editor again.
    void discardEditors();
    // Closes the window without the question about unsent lots (a scripted
    // run that has taken its screenshot).
    void closeDiscardingUnsent();
    // What the editors read from the window.
    TEditorHost &editorHost();

    // Columns of the participant grid.
    enum ParticipantColumn {
        FIOColumn,
        TrRegNumColumn,
        FirmColumn,
        FirmRegNumColumn,
        ClientColumn,
        ClRegNumColumn,
        TypeAgreementColumn,
        FirmBranchColumn,
        ParticipantColumnCount
    };
    // Width of the participant grid with only the participant's columns.
    static constexpr int kParticipantGridWidth = 510;

    // Tool bar.
    QToolBar *ToolBar1 = nullptr;
    QAction *tool_connect_TB = nullptr;  // "Подключить БД"
    QAction *tool_add_TB = nullptr;      // "Добавить ", check style
    QAction *tool_edit_TB = nullptr;     // "Редактировать", check style
    QAction *tool_del_TB = nullptr;      // "Удалить", check style
    QAction *tool_seek_TB = nullptr;     // "Поиск/Обновить", check style
    QAction *tool_send_TB = nullptr;     // "Отправить"
    QAction *client_show_TB = nullptr;   // "Клиенты брокера", check style, hidden until needed
    QAction *view_window_TB = nullptr;   // "Окно просмотра", hidden
    QAction *edit_window_TB = nullptr;   // "Окно редактирования", hidden
    QAction *file_open_TB = nullptr;     // "Открыть", hidden
    QAction *file_save_TB = nullptr;     // "Сохранить", hidden
    QAction *btExcelOutput = nullptr;    // hint "Сохранить в Excel", hidden
    QAction *send_update_TB = nullptr;   // stage check, check style, hidden
    QAction *client_edit_TB = nullptr;   // "Изменить данные клиента брокера", hidden
    QComboBox *zoom_Combo = nullptr;     // hidden, through zoom_ComboAction
    QAction *zoom_ComboAction = nullptr;
    QAction *tbNotice = nullptr;         // hint "Доска объявлений", enabled once connected

    // Main menu.
    QMenu *file_menu = nullptr;          // "Файл"
    QAction *Connect_DB = nullptr;       // "Подключить БД"
    QAction *file_open = nullptr;        // "Открыть", hidden
    QAction *file_save = nullptr;        // "Сохранить", hidden
    QAction *file_import = nullptr;      // "Импорт", hidden
    QAction *file_export = nullptr;      // "Экспорт", hidden
    QAction *lots_load = nullptr;        // "Загрузить лоты из файла..."
    QAction *lots_save = nullptr;        // "Сохранить лоты в файл..."
    QAction *my_exit = nullptr;          // "Выход"
    QMenu *edit_menu = nullptr;          // "Редактирование"
    QAction *edit_window = nullptr;      // "Окно редактирования", hidden
    QAction *view_window = nullptr;      // "Окно просмотра", hidden
    QAction *tool_add = nullptr;         // "Добавить "
    QAction *tool_edit = nullptr;        // "Редактировать"
    QAction *tool_del = nullptr;         // "Удалить"
    QAction *tool_seek = nullptr;        // "Поиск"
    QMenu *tools_menu = nullptr;         // "Инструменты"
    QAction *tool_send = nullptr;        // "Отправить"
    QAction *client_show = nullptr;      // "Клиенты брокера", hidden until needed
    QMenu *help_menu = nullptr;          // "Справка"
    QAction *reference = nullptr;        // "О программе"
    QAction *N8 = nullptr;               // "Помощь"

    // Participant panel: one record, columns as ParticipantColumn.
    QWidget *participant_Panel = nullptr;
    QTableWidget *cxGrid1TableView1 = nullptr;
    // Makes the grid exactly as high as its header and its one record; call it
    // after showing or hiding columns (cell changes refit it on their own).
    void fitParticipantGridHeight();

    // Session panel: captions in bold, values navy and hidden until a session is chosen.
    QWidget *session_Panel = nullptr;
    QLabel *name_session_Caption = nullptr;    // "Выбор торговой  сессии"
    TLookupCombo *name_session_LookCombo = nullptr;
    QLabel *number_ses_Caption = nullptr;      // "Номер сессии:"
    QLabel *number_ses_Label = nullptr;
    QLabel *time_session_Caption = nullptr;    // "Дата проведения сессии: "
    QLabel *time_session_Label = nullptr;
    QLabel *stage_session_Caption = nullptr;   // "Стадия сессии:"
    QLabel *stage_session_Label = nullptr;
    QLabel *cur_date_Caption = nullptr;        // "Текущая биржевая дата:"
    QLabel *cur_date_Label = nullptr;

    // Page control, hidden and disabled until connected.
    QTabWidget *cxPageControl1 = nullptr;
    QWidget *view_TabSheet = nullptr;          // "Поданные заявки"
    QWidget *arch_TabSheet = nullptr;          // "Архив"
    QWidget *edit_TabSheet = nullptr;          // "Редактирование"
    // Header of the editing tab.
    QLabel *goods_group_Caption = nullptr;     // "Товарная группа"
    TLookupCombo *cbGoodsGroup = nullptr;      // a plain list with open and close events
    QComboBox *cbGoodsGroupStatCode = nullptr; // hidden; item i holds the code of item i of cbGoodsGroup
    QLabel *lblBidsCounterCaption = nullptr;   // "Количество заявок:"
    QLabel *lblBidsCounter = nullptr;          // number of the shown editor's top-level rows
    QLabel *my_bid_Panel = nullptr;            // green banner: the chosen goods group
    // Inner page control with hidden tabs; the editors live on its one sheet.
    QTabWidget *bid_PageControl = nullptr;
    QWidget *bid_TabSheet = nullptr;

    // Keeps a bid view aligned when the window is maximised or restored. The
    // view must implement ViewAlignment; it drops out when destroyed.
    void registerAlignedView(QObject *view);
    void unregisterAlignedView(QObject *view);
    void RealignViewPanels();

    // Drop-down of the branch cell; item 0 is empty when the firm has branches.
    QComboBox *FirmBranchComboBox = nullptr;
    // Drop-downs of the client and agreement cells.
    QComboBox *ClientComboBox = nullptr;
    QComboBox *ClAgreementsComboBox = nullptr;   // "Поручения", "Комиссии"

    // The views of the chosen session; replaced at each session choice.
    TUniView *UniView = nullptr;
    TUniArchView *UniArchView = nullptr;

    // Handlers.
    void FormCreate();
    void FormClose();
    void my_exitClick();
    void N8Click();
    // The guide's window once opened; null before.
    THelpWindow *helpWindow() const { return m_help; }
    void referenceClick();

    // Connecting.
    void tool_connect_TBClick();
    void Connect_DBClick();
    void tbNoticeClick();
    void ReadSettings();
    void DiscoverServicePaths();
    bool RunAccessSequence();
    bool ConnectToServer();
    // Participant row and its branch list.
    void FillParticipantRow();
    void GetFirmBranchData();
    void FirmBranchComboBoxPropertiesCloseUp();

    // Session and participant panel.
    void cxLookupComboBox1PropertiesInitPopup();
    void name_session_LookComboPropertiesEditValueChanged();
    void cxLookupComboBox1PropertiesCloseUp();
    // Another session chosen while the editors hold unsent lots: asks whether
    // to clear them, keep them or stay; false to stay (the selector is back
    // on the session shown).
    bool confirmSessionChangeWithUnsentLots();
    void LoadBrokerClients();
    void ToggleClientColumns();
    void client_show_TBClick();
    void ClientComboBoxPropertiesCloseUp();
    // iShowAgreementsComboBox, with the agreement cell's drop-down open for a
    // pick exactly while it is 1.
    void setAgreementPick(bool pick);
    void cbGoodsGroupPropertiesInitPopup();
    void cbGoodsGroupPropertiesCloseUp();
    QString findItem() const;
    bool ConfirmSessionStage();
    void send_update_TBClick();
    // Text of a participant cell; null while the cell holds nothing.
    QVariant participantCell(int column) const;

    // Workspace commands on the view pages.
    void tool_seek_TBClick();
    void tool_del_TBClick();
    void tool_edit_TBClick();
    void tool_add_TBClick();
    void tool_send_TBClick();
    void cxPageControl1PageChanging(int newIndex);
    void UpdateCommandsForViewPage();
    void UpdateCommandsForEditorPage();
    // Lots from and to a file on the shown editor; the menu asks for the file.
    void lots_loadClick();
    void lots_saveClick();
    bool LoadLotsFile(const QString &path);
    bool SaveLotsFile(const QString &path);
    // The hidden "Сохранить" and spreadsheet export of the shown editor.
    void file_saveClick();
    bool SaveEditorTree(const QString &path);
    void btExcelOutputClick();
    bool ExportEditorToSpreadsheet(const QString &path);
    void DisableEditAndSeek();
    // Services of the views and the deposit window.
    void repaintUniView();
    void resetDepositBtn();

    // Asks the application to end once the current event returns.
    void TerminateApplication();
    bool terminateRequested() const { return m_terminateRequested; }
    // What ending the application does; tests that go on running after a
    // failed connection replace it.
    std::function<void()> onTerminate = [] { QCoreApplication::exit(0); };
    // Full name of the program file, whose folder holds the settings file.
    QString exePath() const;
    void setExePath(const QString &path) { m_exePath = path; }

    // Opens the menu bar from the keyboard (F10, or Alt pressed and released
    // alone): its first menu drops down.
    void openMenuBarFromKeyboard();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildActions();
    void buildMenu();
    void buildToolBar();
    QWidget *buildParticipantPanel();
    QWidget *buildSessionPanel();
    QWidget *buildPageControl();

    // Runs a check-style command and releases its button whatever happened.
    void runCommand(QAction *button, const std::function<void()> &command, bool hourglass = false);
    void setCommandEnabled(QAction *button, QAction *item, bool enabled);
    void buildSessionViews();

    AlignedViews m_alignedViews;
    // Alt went down with no other key since: its release opens the menu bar.
    bool m_altAlone = false;
    bool m_closeWithoutAsking = false;
    THelpWindow *m_help = nullptr; // made when the guide is first opened
    int m_shownPage = 0;
    std::unique_ptr<TEditorHost> m_editorHost;
    bool m_terminateRequested = false;
    QString m_exePath;
};

} // namespace tramelo
