// The bid editor: building its row model and grid from a 60-field template,
// and one list request of a 60-field row against the local exchange on
// loopback, beside a baseline that sends the same request bytes and reads
// the reply back with no packing or decoding. The program's main is here:
// the grid needs an application object (offscreen).
#include "editor/BidRowModel.h"
#include "editor/ModelRowAccess.h"
#include "editor/UslOplUnitNew.h"
#include "editor/gui/UUniForm.h"
#include "platform/ClientDataSet.h"
#include "platform/HttpTransport.h"
#include "remote/data_Unit.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "DemoEditorHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char **environ;

using namespace tramelo;

namespace {

struct BenchHost : bench::DemoEditorHost {
    BenchHost() { priceStep = 0.5; }
};

// A template of 60 fields in pairs, as the servers send them: list fields
// with their code columns, amounts, dates, memo, check box, pop-ups.
ClientDataSet &template60()
{
    static ClientDataSet ds = [] {
        ClientDataSet t(QStringLiteral("cdsUniTemplate"));
        using FT = FieldType;
        t.createDataSet({{QStringLiteral("field_number"), FT::Integer}, {QStringLiteral("name"), FT::String, 60},
                         {QStringLiteral("name_header"), FT::String, 200}, {QStringLiteral("visibility"), FT::Integer},
                         {QStringLiteral("FIELD_WIDTH"), FT::Integer}, {QStringLiteral("editor_type"), FT::Integer},
                         {QStringLiteral("readonly"), FT::Integer}, {QStringLiteral("txt_edit_length"), FT::Integer},
                         {QStringLiteral("edit_mask"), FT::String, 100}, {QStringLiteral("field_deps"), FT::Integer},
                         {QStringLiteral("not_copy"), FT::Integer}, {QStringLiteral("id"), FT::Integer},
                         {QStringLiteral("count_when_collapsing"), FT::String, 10},
                         {QStringLiteral("get_precision"), FT::String, 10},
                         {QStringLiteral("id_dict_number"), FT::Integer}});
        const int kinds[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 7, 8, 7, 1, 7, 4, 4, 11, 10, 9, 9, 2, 2, 6, 3, 5, 2, 2, 2, 2};
        for (int pair = 0; pair < 30; ++pair) {
            for (int half = 0; half < 2; ++half) {
                const int f = 2 * pair + half + 1;
                t.append();
                t.fieldByName(u"field_number").setValue(f);
                t.fieldByName(u"name").setValue(half ? QStringLiteral("CODE_%1").arg(f) : QStringLiteral("FIELD_%1").arg(f));
                t.fieldByName(u"name_header").setValue(QStringLiteral("Поле %1").arg(f));
                t.fieldByName(u"visibility").setValue(half ? 0 : 1);
                t.fieldByName(u"FIELD_WIDTH").setValue(100);
                t.fieldByName(u"editor_type").setValue(half ? 2 : kinds[pair]);
                t.fieldByName(u"readonly").setValue(0);
                t.fieldByName(u"txt_edit_length").setValue(100);
                t.fieldByName(u"edit_mask").setValue(QString());
                t.fieldByName(u"field_deps").setValue(pair == 0 ? 1 : 2);
                t.fieldByName(u"not_copy").setValue(pair % 3 == 0 ? 2 : 0);
                t.fieldByName(u"id").setValue(100 + f);
                t.fieldByName(u"count_when_collapsing").setValue(kinds[pair] == 7 ? QStringLiteral("1") : QString());
                t.fieldByName(u"get_precision").setValue(kinds[pair] == 7 ? QStringLiteral("2") : QString());
                t.fieldByName(u"id_dict_number").setValue(kinds[pair] == 1 ? 70 + pair : 0);
                t.post();
            }
        }
        return t;
    }();
    return ds;
}

// The editor as the main window makes it for a goods group: the grid with
// its fixed band over a row model of the template's columns, one lot added,
// laid out and drawn once (the first frame a trader sees).
void BM_EditorBuild(benchmark::State &state)
{
    BenchHost host;
    Tdata_Mod dm;
    ClientDataSet &tpl = template60();
    for (auto _ : state) {
        TUniForm form(host, dm);
        form.resize(1000, 400);
        form.rows().ApplyTemplate(BidTemplate::fromDataSet(tpl), QVariant());
        form.rows().AddLot();
        const QPixmap frame = form.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_EditorBuild)->Unit(benchmark::kMicrosecond);

// The row model alone, for comparison with the whole editor.
void BM_EditorRowModel(benchmark::State &state)
{
    BenchHost host;
    ClientDataSet &tpl = template60();
    for (auto _ : state) {
        TBidRowModel model(host, nullptr);
        model.ApplyTemplate(BidTemplate::fromDataSet(tpl), QVariant());
        model.AddLot();
        benchmark::DoNotOptimize(model.columnCount());
    }
}
BENCHMARK(BM_EditorRowModel)->Unit(benchmark::kMicrosecond);

// tramelo-exchange from beside this program, on a free loopback port, with
// an in-memory database; ended (by its process id) when the program ends.
class LocalExchange {
public:
    LocalExchange()
    {
        const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
        const QByteArray program = (dir + QStringLiteral("/tramelo-exchange")).toLocal8Bit();
        m_port = freePort();
        const QByteArray listen = "127.0.0.1:" + QByteArray::number(m_port);
        char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("--listen"),
                        const_cast<char *>(listen.constData()), const_cast<char *>("--db"),
                        const_cast<char *>(":memory:"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&m_pid, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw std::runtime_error("cannot start tramelo-exchange");
        for (int i = 0; i < 200 && !accepting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~LocalExchange()
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    static int freePort()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        close(s);
        return ntohs(a.sin_port);
    }
    bool accepting() const
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_port));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }

    pid_t m_pid = 0;
    int m_port = 0;
};

LocalExchange &exchange()
{
    static LocalExchange e;
    return e;
}

// The oil editor with a lot filled so far as a trader would have it.
struct ListRequestSetup {
    BenchHost host;
    Tdata_Mod dm;
    TBidRowModel model{host, &dm};
    int column = -1;

    ListRequestSetup()
    {
        dm.SetServiceBase(exchange().baseUrl());
        model.Create(11, 1);
        model.bid_type = 11;
        const QModelIndex lot = model.AddLot();
        const auto set = [&](const char *name, const QVariant &v) { model.setValue(lot, QString::fromUtf8(name), v); };
        set("NAME_GOOD", QStringLiteral("Бензин автомобильный"));
        set("STAT_CODE_1", QStringLiteral("1101"));
        set("GRADE", QStringLiteral("АИ-95-К5"));
        set("STAT_CODE_55", QStringLiteral("7302"));
        set("ID_NAPRAV", QStringLiteral("продажа"));
        set("STAT_CODE_2", QStringLiteral("2"));
        set("START_PRICE", 2400.5);
        set("LOT_VALUE", 120.0);
        set("USL_OPL", QStringLiteral("Предоплата 100% всего объема товара в течение 5 банковских дней"));
        column = model.columnOf(u"VAL_NAME_ENG");
    }
};

void BM_ListRequest(benchmark::State &state)
{
    ListRequestSetup s;
    if (s.model.columnCount() != 60) {
        state.SkipWithError("the oil template does not have 60 fields");
        return;
    }
    for (auto _ : state) {
        s.model.RequestFieldList(s.column);
        benchmark::DoNotOptimize(s.model.saArray().size());
    }
}
BENCHMARK(BM_ListRequest)->Unit(benchmark::kMicrosecond);

void BM_ListRequestBaseline(benchmark::State &state)
{
    ListRequestSetup s;
    s.model.RequestFieldList(s.column); // the packed row of a real request
    const RpcOperation *op = Ivosk_Loader::operation(QStringLiteral("GetNsiData2"));
    const QMap<QString, SoapValue> args = {
        {QStringLiteral("iBidType"), SoapValue::fromInt(11)},
        {QStringLiteral("iFuncType"), SoapValue::fromInt(s.column)},
        {QStringLiteral("iIdTypeMarket"), SoapValue::fromInt(1)},
        {QStringLiteral("iStartId"), SoapValue::fromInt(1101)},
        {QStringLiteral("sParam"), SoapValue::fromString(QStringLiteral("78"))},
        {QStringLiteral("iGoodSize"), SoapValue::fromInt(int(s.model.wstr_arr.size()))},
        {QStringLiteral("DataArr"), SoapValue::fromStringList(s.model.wstr_arr)},
    };
    std::vector<SoapParam> params;
    for (const RpcParam &p : op->params) {
        if (p.dir != RpcParam::Dir::Out)
            params.push_back({p.name, rpcArgument(p, args.value(p.name))});
    }
    const QByteArray body = s.dm.HTTPRIO1.buildRequest(op->name, params);
    const HttpTransport::Headers headers = {
        {"Content-Type", "text/xml; charset=\"utf-8\""},
        {"SOAPAction", '"' + s.dm.HTTPRIO1.soapActionFor(op->name).toUtf8() + '"'},
    };
    const QString url = s.dm.HTTPRIO1.url();
    for (auto _ : state) {
        const HttpReply reply = HttpTransport::post(url, body, headers, s.dm.HTTPRIO1.http());
        benchmark::DoNotOptimize(reply.body.size());
    }
}
BENCHMARK(BM_ListRequestBaseline)->Unit(benchmark::kMicrosecond);

// UI-thread time of the editor's actions with the real widgets offscreen,
// each against one 16 ms frame: opening a pop-up (until its first frame is
// drawn), a key moving the grid's current row, and scrolling a 1,000-row
// grid by a page (until the new rows are drawn).
struct EditorWindow {
    BenchHost host;
    Tdata_Mod dm;
    TModelRowAccess rowAccess;
    TUslOplIntrnlNew terms{dm, &host, &rowAccess};
    TUniForm form{host, dm, &terms};

    explicit EditorWindow(int lots)
    {
        dm.SetServiceBase(exchange().baseUrl());
        CurrentSessionType() = 1;
        rowAccess.model = &form.rows();
        // As the main window makes the editor's payment terms.
        terms.iBidType = 6;
        terms.setLoadDelayMs(0);
        form.resize(1000, 500);
        form.Create(11, 1);
        for (int i = 0; i < lots; ++i) {
            const QModelIndex lot = form.rows().AddLot();
            form.rows().setValue(lot, u"NAME_GOOD", QStringLiteral("Бензин автомобильный"));
            form.rows().setValue(lot, u"STAT_CODE_1", QStringLiteral("1101"));
            form.rows().setValue(lot, u"START_PRICE", 100.0 + i);
            form.rows().setValue(lot, u"LOT_VALUE", 10.0);
        }
        form.show();
        QApplication::processEvents();
    }
    ~EditorWindow() { CurrentSessionType() = QVariant(); }

    static void key(QWidget *to, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(to, &release);
    }
    // F4 on the cell: the pop-up opens and is drawn once.
    void openPopup(const char *column, benchmark::State &state)
    {
        TUniTree *tree = form.cxTreeList1;
        tree->setFocus();
        tree->setCurrentIndex(form.rows().lot(0).siblingAtColumn(form.rows().columnOf(QString::fromUtf8(column))));
        QApplication::processEvents();
        for (auto _ : state) {
            key(tree, Qt::Key_F4);
            QWidget *popup = form.openPopupWindow();
            if (!popup) {
                state.SkipWithError("the pop-up did not open");
                break;
            }
            QApplication::processEvents();
            benchmark::DoNotOptimize(popup->grab().cacheKey());
            state.PauseTiming();
            // Escape with no list open closes the pop-up, as "Отменить".
            key(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Escape);
            QApplication::processEvents();
            tree->setFocus();
            state.ResumeTiming();
        }
    }
};

void BM_OpenPaymentTermsPopup(benchmark::State &state)
{
    EditorWindow w(1);
    w.openPopup("USL_OPL", state);
}
BENCHMARK(BM_OpenPaymentTermsPopup)->Unit(benchmark::kMillisecond);

void BM_OpenDeliveryPopup(benchmark::State &state)
{
    EditorWindow w(1);
    w.openPopup("delivery_period", state);
}
BENCHMARK(BM_OpenDeliveryPopup)->Unit(benchmark::kMillisecond);

// Down and Up in turn on a 1,000-row grid: the current row moves, both
// parts of the grid repaint it.
void BM_GridKeystroke(benchmark::State &state)
{
    EditorWindow w(1000);
    TUniTree *tree = w.form.cxTreeList1;
    tree->setFocus();
    tree->setCurrentIndex(w.form.rows().lot(500).siblingAtColumn(w.form.rows().columnOf(u"START_PRICE")));
    QApplication::processEvents();
    bool down = true;
    for (auto _ : state) {
        EditorWindow::key(tree, down ? Qt::Key_Down : Qt::Key_Up);
        down = !down;
        tree->viewport()->repaint();
        tree->frozenView()->viewport()->repaint();
    }
}
BENCHMARK(BM_GridKeystroke)->Unit(benchmark::kMillisecond);

// A page down (and back at the end) on a 1,000-row grid, drawn at once.
void BM_ScrollGrid1000(benchmark::State &state)
{
    EditorWindow w(1000);
    TUniTree *tree = w.form.cxTreeList1;
    QScrollBar *bar = tree->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        tree->viewport()->repaint();
        tree->frozenView()->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollGrid1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
