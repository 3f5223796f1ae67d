// tramelo-cli view and deposit against the exchange: pages and the deposit
// grid printed as the grids show them, and the tool's errors.
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"
#include "support/Session.h"
#include "views/ViewsSupport.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Keeps stdout already split into lines, since every check here is about lines.
struct CliRun {
    int code = -1;
    QStringList out;
    QString err;
};

CliRun cli(const QStringList &args)
{
    const test::ProgramRun p = test::runCli(args);
    return {p.exitCode, p.outLines(), p.err};
}

// Uses the shared exchange unless one is given, so only the tests that change data need a process
// of their own.
QStringList base(const char *command, ExchangeProcess &exchange = sharedExchange())
{
    return {QString::fromLatin1(command), QStringLiteral("--url"), exchange.baseUrl()};
}

QStringList view(int trader, int session, const char *direction, const QStringList &more = {},
                 ExchangeProcess &exchange = sharedExchange())
{
    return base("view", exchange)
        + QStringList{QStringLiteral("--trader"), QString::number(trader), QStringLiteral("--session"),
                      QString::number(session), QStringLiteral("--direction"), QString::fromUtf8(direction)}
        + more;
}

// Spaces become no-break spaces (U+00A0), the way the program groups digits. "1 773 000 000", for
// example, becomes 1, 773, 000, 000 joined by U+00A0.
QString grouped(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

// Rows of lots ("+") and sub-lots ("-") by their first two cells.
QStringList rowHeads(const QStringList &lines)
{
    QStringList out;
    // The captions line and the Range and Total lines do not start with a marker and a tab, so
    // only rows are taken, for example "+\t5".
    for (const QString &l : lines) {
        if (l.startsWith(QLatin1String("+\t")) || l.startsWith(QLatin1String("-\t")))
            out.append(l.section(QLatin1Char('\t'), 0, 1));
    }
    return out;
}

QString cell(const QStringList &lines, const QString &head, const QString &caption)
{
    const int column = int(lines.value(0).split(QLatin1Char('\t')).indexOf(caption));
    for (const QString &l : lines) {
        if (l.section(QLatin1Char('\t'), 0, 1) == head)
            return l.split(QLatin1Char('\t')).value(column + 1);
    }
    return QStringLiteral("<no row %1>").arg(head);
}

} // namespace

// The output is captions, then rows, then the Range and Total lines. Total counts lots, the five
// "+" rows here, not sub-lots.
TEST(ViewCli, APageAsTheGridShowsIt)
{
    const CliRun r = cli(view(77, 513, "продажа"));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QString captions = QStringLiteral(
        "№ лота\tНаименование товара\tМарка (сорт)\tРазмер\tКоличество\tЕд. изм.\tЦена за единицу\tВалюта\t"
        "Сумма НДС\tСтоимость с НДС\tУсловия оплаты\tСрок поставки\tБазис поставки");
    EXPECT_EQ(r.out.value(0), captions);
    EXPECT_EQ(rowHeads(r.out), (QStringList{"+\t1", "-\t1", "+\t3", "+\t5", "-\t5", "+\t6", "-\t6", "-\t6", "+\t7", "-\t7"}));
    // Skips the captions and the last two lines. Every row has 13 tabs: the marker and the 13
    // captioned cells.
    for (const QString &l : r.out.mid(1, r.out.size() - 3))
        EXPECT_EQ(l.count(QLatin1Char('\t')), 13) << qPrintable(l);
    EXPECT_EQ(cell(r.out, QStringLiteral("+\t5"), QStringLiteral("Стоимость с НДС")), grouped("1 773 000 000"));
    EXPECT_EQ(cell(r.out, QStringLiteral("+\t1"), QStringLiteral("Цена за единицу")), QStringLiteral("95,00"));
    // Lot 7 has no price, and its price cell reads "-".
    EXPECT_EQ(cell(r.out, QStringLiteral("+\t7"), QStringLiteral("Цена за единицу")), QStringLiteral("-"));
    EXPECT_EQ(r.out.mid(r.out.size() - 2), (QStringList{"Range=1-40", "Total=5"}));
}

// With --collapse, only lot rows remain. Lot 6 shows the sum of its quantities and no single
// price.
TEST(ViewCli, CollapsedLotsShowTheirSums)
{
    const CliRun r = cli(view(77, 513, "продажа", {QStringLiteral("--collapse")}));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(rowHeads(r.out), (QStringList{"+\t1", "+\t3", "+\t5", "+\t6", "+\t7"}));
    const QString lot6 = QStringLiteral("+\t6");
    EXPECT_EQ(cell(r.out, lot6, QStringLiteral("Количество")), QStringLiteral("12"));
    EXPECT_EQ(cell(r.out, lot6, QStringLiteral("Цена за единицу")), QStringLiteral("-"));
    EXPECT_EQ(cell(r.out, lot6, QStringLiteral("Наименование товара")), QStringLiteral("Лесоматериалы"));
    EXPECT_EQ(cell(r.out, QStringLiteral("+\t7"), QStringLiteral("Стоимость с НДС")), QStringLiteral("-"));
    EXPECT_EQ(cell(r.out, QStringLiteral("+\t3"), QStringLiteral("Цена за единицу")), QStringLiteral("32,50"));
}

// Range gives the page's bounds, not clipped to Total. With 40 to a page, page 3 is 81-120 even
// though there are only 81 lots, and with 30 to a page, page 3 is 61-90. The last caption shows
// which columns the view has.
TEST(ViewCli, PagesViewsFiltersAndTheArchive)
{
    const struct {
        const char *name;
        QStringList args;
        QStringList lots;
        QString range, total;
        QString lastCaption;
    } cases[] = {
        {"the last page of 81", view(77, 515, "продажа", {QStringLiteral("--page"), QStringLiteral("3")}), {"+\t81"},
         QStringLiteral("81-120"), QStringLiteral("81"), QStringLiteral("Базис поставки")},
        {"page 3 by 30", view(77, 515, "продажа", {QStringLiteral("--page-size"), QStringLiteral("30"), QStringLiteral("--page"), QStringLiteral("3")}),
         {}, QStringLiteral("61-90"), QStringLiteral("81"), QStringLiteral("Базис поставки")},
        {"rejected bids with their reason", view(78, 513, "покупка", {QStringLiteral("--view"), QStringLiteral("Мои заявки, отклоненные отделом")}),
         {"+\t8"}, QStringLiteral("1-40"), QStringLiteral("1"), QStringLiteral("Причина отклонения")},
        {"a filter", view(77, 512, "продажа", {QStringLiteral("--filter"), QStringLiteral("NAME_GOOD=топливо")}),
         {"+\t8"}, QStringLiteral("1-40"), QStringLiteral("1"), QStringLiteral("Базис поставки")},
        {"a filter as the grid shows the amount", view(77, 513, "продажа", {QStringLiteral("--filter"), QStringLiteral("price_with_nds=") + grouped("1 773 000 000")}),
         {"+\t5", "-\t5"}, QStringLiteral("1-40"), QStringLiteral("1"), QStringLiteral("Базис поставки")},
        {"analogues", view(77, 514, "покупка"), {"+\t1", "+\t3", "+\t4", "-\t4"}, QStringLiteral("1-40"),
         QStringLiteral("3"), QStringLiteral("Торговля аналогами")},
        {"the archive, own bids", view(77, 481, "продажа", {QStringLiteral("--archive"), QStringLiteral("--view"), QStringLiteral("Мои заявки")}),
         {"+\t2"}, QStringLiteral("1-40"), QStringLiteral("1"), QStringLiteral("Базис поставки")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        // An empty list of lots means the rows are not checked.
        if (!c.lots.isEmpty()) {
            EXPECT_EQ(rowHeads(r.out), c.lots);
        }
        EXPECT_EQ(r.out.value(0).section(QLatin1Char('\t'), -1), c.lastCaption);
        EXPECT_EQ(r.out.mid(r.out.size() - 2), (QStringList{QStringLiteral("Range=") + c.range, QStringLiteral("Total=") + c.total}));
    }
    const CliRun by30 = cli(view(77, 515, "продажа", {QStringLiteral("--page-size"), QStringLiteral("30"), QStringLiteral("--page"), QStringLiteral("3")}));
    // Page 3 at 30 per page holds lots 61 to 81, which makes 21 rows.
    EXPECT_EQ(rowHeads(by30.out).size(), 21);
}

// The server's text for no bids goes to stderr, and the run still succeeds. Stdout is only the
// captions, Range and Total.
TEST(ViewCli, NoBidsPrintTheServersTextAndAnEmptyGrid)
{
    const CliRun r = cli(view(77, 512, "продажа", {QStringLiteral("--filter"), QStringLiteral("NAME_GOOD=арматура")}));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("По заданным условиям заявки не найдены"))) << qPrintable(r.err);
    EXPECT_EQ(r.out.size(), 3);
    EXPECT_EQ(r.out.mid(1), (QStringList{"Range=1-40", "Total=0"}));
}

// Details and deletion through the view's own classes, against each set of
// view templates the exchange serves.
class ViewCliLots : public test::ViewTemplateTest {};
// Each test below runs once for each set of view templates, against that set's exchange().
INSTANTIATE_VIEW_TEMPLATES(ViewCliLots);

TEST_P(ViewCliLots, DetailsAsThePanelShowsThem)
{
    // The trader's own bids: the participant block, then the bid's lines.
    CliRun r = cli(view(78, 513, "продажа", {QStringLiteral("--view"), QStringLiteral("Мои заявки"),
                                             QStringLiteral("--details"), QStringLiteral("5")}, exchange()));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out.mid(0, 3), (QStringList{QStringLiteral("Участник торгов=ОАО \"Полесьенефтепродукт\""),
                                            QStringLiteral("Рег.№ участника торгов=0000012001"),
                                            QStringLiteral("Наименование клиента=")}));
    // Amounts of a lot in whole roubles, with the lot's own precision.
    for (const QString &line : {QStringLiteral("Цена за единицу=") + grouped("985 000"), QStringLiteral("Количество=") + grouped("1 500"),
                                QStringLiteral("Сумма НДС=") + grouped("295 500 000"),
                                QStringLiteral("Стоимость с НДС=") + grouped("1 773 000 000")})
        EXPECT_TRUE(r.out.contains(line)) << qPrintable(line);

    // All bids show no participant; a lot without a price has no amounts.
    r = cli(view(77, 513, "продажа", {QStringLiteral("--details"), QStringLiteral("7")}, exchange()));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.value(0).startsWith(QStringLiteral("Наименование товара="))) << qPrintable(r.out.value(0));
    for (const char *line : {"Количество=400", "Ставка НДС=20%", "Сумма НДС=", "Стоимость без НДС=", "Стоимость с НДС="})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line;

    // Only a lot of the page loaded.
    r = cli(view(77, 513, "продажа", {QStringLiteral("--details"), QStringLiteral("8")}, exchange()));
    EXPECT_EQ(r.code, 1);
    // Page 1 of session 513 shows lots 1, 3, 5, 6 and 7 only, so lot 8 cannot be shown. Stdout
    // stays empty.
    EXPECT_TRUE(r.err.contains(QStringLiteral("lot 8 is not on page 1"))) << qPrintable(r.err);
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_P(ViewCliLots, DeleteSucceedsOnlyForTheTradersOwnLotWithItsKey)
{
    // A process of its own, so the deletion does not change the shared exchange that the other
    // tests read.
    ExchangeProcess own(exchangeArgs());
    const QString key = test::sessionKeyFor(own, QStringLiteral("demo"));
    const auto del = [&](const char *lot, const QString &withKey) {
        return cli(view(77, 513, "продажа", {QStringLiteral("--delete"), QString::fromLatin1(lot),
                                             QStringLiteral("--session-key"), withKey}, own));
    };
    // Lot 5 is trader 78's: refused before anything is sent.
    CliRun r = del("5", key);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out.join(QLatin1Char('\n')));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Вы не можете удалить заявку поданную другим трейдером!"))) << qPrintable(r.err);
    // A key the exchange does not know: the server's refusal.
    r = del("6", QStringLiteral("0000"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.value(0), QStringLiteral("VNRET=-1"));
    EXPECT_TRUE(r.out.value(1).startsWith(QStringLiteral("VsRetStr="))) << qPrintable(r.out.value(1));
    // Longer than "VsRetStr=" (9 characters), so the server gave a reason.
    EXPECT_GT(r.out.value(1).size(), 9);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Невозможно удалить выбранный лот!"))) << qPrintable(r.err);
    // The trader's lot with sub-lots goes whole.
    r = del("6", key);
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, (QStringList{QStringLiteral("VNRET=0"), QStringLiteral("VsRetStr=Лот №6 удален.")}));
    r = cli(view(77, 513, "продажа", {}, own));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    // Lot 6 and both of its sub-lots are gone, and the other rows are unchanged.
    EXPECT_EQ(rowHeads(r.out), (QStringList{"+\t1", "-\t1", "+\t3", "+\t5", "-\t5", "+\t7", "-\t7"}));
    r = del("6", key);
    EXPECT_EQ(r.code, 1);
    // Deleting again fails because the lot is no longer on page 1.
    EXPECT_TRUE(r.err.contains(QStringLiteral("lot 6 is not on page 1"))) << qPrintable(r.err);
}

TEST(DepositCli, TheVisibleColumnsOfTheGrid)
{
    const CliRun r = cli(base("deposit") + QStringList{"--trader", "88", "--firm", "20", "--session", "515", "--direction", "2"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    // The first row shows "-" for the minimum deposit and an empty free-deposit cell. The amounts
    // in the second row use grouped digits.
    EXPECT_EQ(r.out, (QStringList{
                         QStringLiteral("№ п/п\tНаименование участника/клиента брокера\tРег. № участника/клиента брокер\t"
                                        "Минимальная сумма задатка\tРасчетная сумма задатка\tСвободный задаток\tВалюта"),
                         QStringLiteral("1\tООО \"БрокКапитал\"\t0000020001\t-\t0,00\t\tUSD"),
                         QStringLiteral("2\tОДО \"Нефтехимтрейд\"\t3456789001\t") + grouped("12 345,60") + QStringLiteral("\t0,00\t")
                             + grouped("48 749,50") + QStringLiteral("\tUSD"),
                     }));
    // A trader with no deposits still gets the captions line.
    const CliRun none = cli(base("deposit") + QStringList{"--trader", "77", "--firm", "12", "--session", "513", "--direction", "2"});
    ASSERT_EQ(none.code, 0) << qPrintable(none.err);
    EXPECT_EQ(none.out.size(), 1) << "the captions only";
}

// Code 2 marks an unusable command line, and stdout must then stay empty. Code 1 marks a failure
// after the request. An empty expected message matches any stderr, but stderr must never be empty.
TEST(ViewCli, Errors)
{
    // Read once, so every case uses the same shared exchange.
    const QString url = sharedExchange().baseUrl();
    const struct {
        const char *name;
        QStringList args;
        int code;
        const char *message;
    } cases[] = {
        {"no url", {"view", "--trader", "77", "--session", "512", "--direction", "продажа"}, 2, "--url is required"},
        {"no direction", {"view", "--url", url, "--trader", "77", "--session", "512"}, 2, "--direction is required"},
        {"unknown direction", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "обмен"}, 2, "--direction is"},
        {"trader not a number", {"view", "--url", url, "--trader", "x", "--session", "512", "--direction", "продажа"}, 2, "--trader needs a whole number"},
        {"unknown view", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--view", "Все"}, 2, "--view is one of"},
        {"no rejected view in the archive", {"view", "--url", url, "--trader", "77", "--session", "480", "--direction", "продажа", "--archive", "--view", "Мои заявки, отклоненные отделом"}, 2, "--view is one of"},
        {"page size off the list", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--page-size", "45"}, 2, "--page-size is one of"},
        {"page 0", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--page", "0"}, 2, "--page counts from 1"},
        {"unknown column", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--filter", "COLOUR=red"}, 2, "no column 'COLOUR'"},
        {"filter without text", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--filter", "NAME_GOOD"}, 2, "COLUMN=TEXT"},
        {"left-over argument", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "extra"}, 2, "unexpected argument 'extra'"},
        {"beyond the last page", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--page", "5"}, 1, "beyond the last page"},
        {"not a current session", {"view", "--url", url, "--trader", "77", "--session", "480", "--direction", "продажа"}, 1, "not among the current sessions"},
        {"not in the archive", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--archive"}, 1, "not in the archive"},
        {"nothing listens", {"view", "--url", "http://127.0.0.1:1", "--trader", "77", "--session", "512", "--direction", "продажа"}, 1, ""},
        {"details and delete at once", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--details", "1", "--delete", "1", "--session-key", "K"}, 2, "one at a time"},
        {"delete without a key", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--delete", "1"}, 2, "--delete needs --session-key"},
        {"a key without delete", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--session-key", "K"}, 2, "--session-key goes with --delete"},
        {"delete from the archive", {"view", "--url", url, "--trader", "77", "--session", "480", "--direction", "продажа", "--archive", "--delete", "1", "--session-key", "K"}, 2, "not deleted from the archive"},
        {"details on the page only", {"view", "--url", url, "--trader", "77", "--session", "512", "--direction", "продажа", "--details", "4"}, 1, "lot 4 is not on page 1"},
        {"deposit without firm", {"deposit", "--url", url, "--trader", "77", "--session", "512", "--direction", "2"}, 2, "--firm is required"},
        {"deposit direction", {"deposit", "--url", url, "--trader", "77", "--firm", "12", "--session", "512", "--direction", "продажа"}, 2, "--direction is 1 or 2"},
        {"deposit, nothing listens", {"deposit", "--url", "http://127.0.0.1:1", "--trader", "77", "--firm", "12", "--session", "512", "--direction", "2"}, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << qPrintable(r.err);
        EXPECT_FALSE(r.err.isEmpty());
        if (c.code == 2) {
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
}
