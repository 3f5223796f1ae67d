// The journal and the drafts in the real window. A client killed while a
// lot is being typed loses none of what the draft saver had written: at the
// next start, once the session is chosen, the program offers the draft and
// puts the rows back exactly as they were.
//
// The killed client is this test program run again as a child process with
// only the child test, which types the lot into the real window and kills
// itself; the parent then starts the window afresh on the same store.
#include "MainWindowFixture.h"

#include "editor/DraftSaver.h"
#include "editor/gui/UUniForm.h"
#include "exchange/BidLoadingSupport.h"
#include "platform/FormatSettings.h"
#include "platform/ProcessSetup.h"
#include "store/SendJournal.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>


using namespace tramelo;

namespace {

constexpr char kChildStore[] = "TRAMELO_TEST_DRAFT_STORE";
constexpr char kChildDump[] = "TRAMELO_TEST_DRAFT_DUMP";

class JournalAndDrafts : public test::MainWindowTest {
protected:
    void chooseGroup(const QString &name)
    {
        form.cbGoodsGroup->showPopup();
        const int i = form.cbGoodsGroup->findText(name);
        ASSERT_GE(i, 0) << qPrintable(name);
        form.cbGoodsGroup->hidePopup();
        form.cbGoodsGroup->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }

    // Every lot with its sub-rows, each row's values as text except the
    // row identifier, which a restored lot gets anew.
    static QJsonArray rowsOf(TBidRowModel &rows)
    {
        const int id = rows.columnOf(u"id_good");
        const auto values = [&](const QModelIndex &row) {
            QJsonArray a;
            const QVector<QVariant> v = rows.rowValues(row);
            for (int c = 0; c < v.size(); ++c)
                a.append(c == id ? QString() : QStringLiteral("%1:%2").arg(v[c].typeName()).arg(variantToText(v[c])));
            return a;
        };
        QJsonArray lots;
        for (int i = 0; i < rows.lotCount(); ++i) {
            const QModelIndex lot = rows.lot(i);
            QJsonArray subs;
            for (int k = 0; k < rows.subRowCount(lot); ++k)
                subs.append(values(rows.subRow(lot, k)));
            lots.append(QJsonObject{{"lot", values(lot)}, {"subRows", subs}});
        }
        return lots;
    }

    static void fill(TBidRowModel &rows, const QModelIndex &row, const QMap<QString, QString> &values)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const int c = rows.columnOf(it.key());
            if (c >= 0 && it.key().compare(QLatin1String("id_good"), Qt::CaseInsensitive) != 0)
                rows.setValue(row, c, rows.tpl()[c].isMoney() ? QVariant(strToFloat(it.value())) : QVariant(it.value()));
        }
    }
};

// The child: types two lots (the first with a position) into the real
// window, leaves a cell half typed once the saver has had its delay, writes
// the rows it has to a file and is killed.
TEST_F(JournalAndDrafts, ChildTypesALotAndIsKilled)
{
    if (qEnvironmentVariableIsEmpty(kChildStore))
        GTEST_SKIP() << "run by TheLotTypedBeforeAKillIsRestored";
    qputenv("TRAMELO_STORE", qgetenv(kChildStore));
    connectAs(QStringLiteral("demo"));
    choose(form.name_session_LookCombo, 512);
    form.cxPageControl1->setCurrentIndex(2);
    chooseGroup(QStringLiteral("Нефтепродукты"));
    TUniForm *editor = form.getUniFormObj();
    ASSERT_NE(editor, nullptr);
    TBidRowModel &rows = editor->rows();
    auto *saver = rows.findChild<TDraftSaver *>();
    ASSERT_NE(saver, nullptr);

    form.tool_add_TB->trigger();
    ASSERT_EQ(rows.lotCount(), 1);
    fill(rows, rows.lot(0), test::petrolPosition());
    QMap<QString, QString> second = test::petrolPosition();
    second[QStringLiteral("LOT_VALUE")] = QStringLiteral("7,125");
    fill(rows, rows.AddSubRow(rows.lot(0)), second);
    rows.setFocusedRow({});
    form.tool_add_TB->trigger();
    ASSERT_EQ(rows.lotCount(), 2);
    fill(rows, rows.lot(1), {{QStringLiteral("NAME_GOOD"), QStringLiteral("Дизельное топливо")},
                             {QStringLiteral("START_PRICE"), QStringLiteral("1234,5")}});

    // Past the saver's delay, with a value being typed into a cell.
    ASSERT_TRUE(test::waitUntil([&] { return saver->written() >= 1; }, 10000));
    QTest::qWait(2 * saver->delayMs() + 200);
    const QModelIndex quantity = rows.lot(1).siblingAtColumn(rows.columnOf(u"LOT_VALUE"));
    editor->cxTreeList1->setCurrentIndex(quantity);
    editor->cxTreeList1->edit(quantity);
    for (QLineEdit *e : editor->cxTreeList1->findChildren<QLineEdit *>()) {
        if (e->isVisible())
            QTest::keyClicks(e, QStringLiteral("55"));
    }

    QFile dump(qEnvironmentVariable(kChildDump));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.write(QJsonDocument(rowsOf(rows)).toJson());
    dump.close();
    endProcessAtOnce();
}

TEST_F(JournalAndDrafts, TheLotTypedBeforeAKillIsRestored)
{
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("store.sqlite"));
    const QString dumpPath = dir.filePath(QStringLiteral("rows.json"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildStore), storePath);
    env.insert(QString::fromLatin1(kChildDump), dumpPath);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=JournalAndDrafts.ChildTypesALotAndIsKilled")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString childOut = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << qPrintable(childOut);
    QFile dump(dumpPath);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << qPrintable(childOut);
    const QJsonArray typed = QJsonDocument::fromJson(dump.readAll()).array();
    ASSERT_EQ(typed.size(), 2);

    // Started again on the same store: the session's drafts are offered.
    const QByteArray oldStore = qgetenv("TRAMELO_STORE");
    qputenv("TRAMELO_STORE", QFile::encodeName(storePath));
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TRAMELO_STORE", value); }
    } restore{oldStore};
    connectAs(QStringLiteral("demo"));
    boxes.clear();
    choose(form.name_session_LookCombo, 512);
    ASSERT_TRUE(test::waitUntil([this] { return !boxes.shown().isEmpty(); }, 5000));
    const MessageBoxRequest &ask = boxes.shown().first();
    EXPECT_EQ(ask.caption, QStringLiteral("Черновики заявок"));
    EXPECT_TRUE(ask.text.startsWith(QStringLiteral("С прошлого запуска программы остались неотправленные заявки "
                                                   "сессии № 512 (лотов: 2,")))
        << qPrintable(ask.text);
    EXPECT_EQ(ask.defaultButton, MsgResult::Yes);

    TUniForm *editor = form.getUniFormObj();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(form.cbGoodsGroup->currentText(), QStringLiteral("Нефтепродукты"));
    EXPECT_EQ(form.cxPageControl1->currentIndex(), 2) << "the editor shown";
    EXPECT_EQ(form.lblBidsCounter->text(), QStringLiteral("2"));
    const QJsonArray restored = rowsOf(editor->rows());
    EXPECT_EQ(restored, typed) << QJsonDocument(restored).toJson().constData() << "\nexpected\n"
                               << QJsonDocument(typed).toJson().constData();
    EXPECT_EQ(boxes.shown().size(), 1) << qPrintable(boxes.texts().join(u'|'));
}

} // namespace

namespace {

// A send whose answer was lost is settled by the window itself once a later
// request goes through, and the trader is told what was found.
TEST_F(JournalAndDrafts, AnUnknownOutcomeIsSettledOnceTheConnectionIsBack)
{
    // An exchange of its own that takes test control.
    test::ExchangeProcess exchange({QStringLiteral("--test-control")});
    QFile ini(m_program.path() + QStringLiteral("/Tramelo.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Rovian]\nRovianURLType=2\nRovianURL=%1/scripts/RovianSrv.dll\nAllowSetProxy=0\n")
                  .arg(exchange.baseUrl())
                  .toUtf8());
    ini.close();
    form.resolveRetryMs = 300;
    connectAs(QStringLiteral("demo"));
    choose(form.name_session_LookCombo, 512);
    form.cxPageControl1->setCurrentIndex(2);
    chooseGroup(QStringLiteral("Нефтепродукты"));
    form.tool_add_TB->trigger();
    TBidRowModel &rows = form.getUniFormObj()->rows();
    fill(rows, rows.lot(0), test::petrolPosition());
    rows.setFocusedRow(rows.lot(0));

    // The exchange files the lot and the connection drops before the answer.
    exchange.setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("commit-reset"));
    boxes.clear();
    form.tool_send_TB->trigger();
    const auto journal = store::SendJournal::shared();
    const QList<store::JournalEntry> sent = journal->page({}, 0, 1);
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent[0].outcome, store::JournalOutcome::Unknown) << qPrintable(boxes.texts().join(u'|'));

    const auto told = [this] {
        for (const MessageBoxRequest &r : boxes.shown())
            if (r.text.startsWith(QStringLiteral("Связь с торговой системой есть.")))
                return r.text;
        return QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !told().isEmpty(); }, 20000)) << qPrintable(boxes.texts().join(u'|'));
    const std::optional<store::JournalEntry> settled = journal->entry(sent[0].id);
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->outcome, store::JournalOutcome::Accepted);
    EXPECT_TRUE(settled->resolved);
    EXPECT_TRUE(told().contains(QStringLiteral("подана: лот №") + settled->numLot)) << qPrintable(told());
    EXPECT_FALSE(form.resolvingUnknownSends());
}

} // namespace
