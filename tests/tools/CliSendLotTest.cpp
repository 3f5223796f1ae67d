// tramelo-cli lot with the payment-terms and delivery pop-ups and --send:
// the outcome, the packed arrays, and the exit code that says whether the
// exchange took the lot.
#include "exchange/BidLoadingSupport.h"
#include "support/ProgramRun.h"
#include "support/Session.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Each test gets a fresh exchange with test control and a session key for demo.
class CliSendLot : public ::testing::Test {
protected:
    void SetUp() override
    {
        exchange = std::make_unique<ExchangeProcess>(QStringList{QStringLiteral("--test-control")});
        key = sessionKeyFor(*exchange, QStringLiteral("demo"));
    }

    // The arguments in more come after the lot's own --set options, so a --sub-lot and its --set
    // options apply to the sub-lot that follows.
    QStringList lot(const QStringList &more) const
    {
        return QStringList{"lot", "--url", exchange->baseUrl(), "--trader", "77", "--firm", "12", "--session", "512",
                           "--bid-type", "11", "--set", "NAME_GOOD=Бензин автомобильный", "--set", "GRADE=АИ-95-К5",
                           "--set", "ID_NAPRAV=продажа", "--set", "VAL_NAME_ENG=BYN", "--set", "START_PRICE=2400,5",
                           "--set", "LOT_VALUE=120", "--set", "ACT=20%", "--set",
                           "DELIVERY_BASIS=Франко-склад продавца"}
            + more;
    }
    // Prepayment of 30 with its moment and 5 days, then the deferred part's moment and 10 days,
    // then a delivery term and its starting point. The first test checks where these values land
    // in usl_post_arr.
    QStringList termsAndDelivery() const
    {
        return {"--payment-terms", "cxMaskEditPrep=30", "cxLookupComboBox2=с даты регистрации биржевой сделки",
                "cxMaskEditPrepDay=5", "cxLookupComboBox3=с даты поставки товара", "cxMaskEditDelayDay=10",
                "--delivery", "delivery_period_Combo=в течение 30 календарных дней",
                "begin_period_Combo=с даты регистрации биржевой сделки"};
    }
    QStringList send(const QString &k) const { return {"--send", "--session-key", k}; }

    // NAME[i]=VALUE lines by name, in order.
    static QStringList array(const ProgramRun &run, const char *name)
    {
        QStringList out;
        const QString prefix = QString::fromLatin1(name) + QLatin1Char('[');
        for (const QString &line : run.out.split(QLatin1Char('\n'))) {
            if (!line.startsWith(prefix))
                continue;
            const qsizetype close = line.indexOf(QStringLiteral("]="));
            EXPECT_EQ(line.mid(prefix.size(), close - prefix.size()).toInt(), out.size()) << "indices in order";
            out.append(line.mid(close + 2));
        }
        return out;
    }
    // Counts the trader's own bids with the exchange's count call rather than through the CLI.
    int myLots()
    {
        auto dm = dataModuleFor(*exchange);
        int n = -1;
        QString text;
        dm->GetIvosk_Loader().GetViewBidCountN(viewParams(512, "продажа", "Мои заявки", 77), QString(), n, text);
        return n;
    }

    std::unique_ptr<ExchangeProcess> exchange;
    QString key;
};

} // namespace

// The sub-lot options give the sub-lot its own grade, price and quantity. DataArr then holds two
// positions, and the usl_post_arr contents show how the terms were packed.
TEST_F(CliSendLot, AcceptedLotWithTermsDeliveryAndASubLot)
{
    const int before = myLots();
    const ProgramRun run = runCli(lot(termsAndDelivery() + QStringList{"--sub-lot", "--set", "GRADE=АИ-92-К5", "--set",
                                                                       "START_PRICE=2300", "--set", "LOT_VALUE=50"}
                                      + send(key)));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Result=accepted\n"))) << run.out.toStdString();
    const QStringList data = array(run, "DataArr");
    // Each position holds 60 name/value pairs, so 2 positions × 2 entries × 60 fields = 240
    // entries. Entries 0 to 119 belong to the lot and entries 120 to 239 to the sub-lot.
    ASSERT_EQ(data.size(), 2 * 2 * 60) << "two positions of 60 fields";
    const QStringList terms = array(run, "usl_post_arr");
    EXPECT_EQ(terms, (QStringList{"1", "30", "5", "1", "1", "70", "10", "", "", "11", "1", "", ""}));
    const QStringList lotPart = data.mid(0, 120);
    const QStringList subPart = data.mid(120);
    // The even entries are the identifiers and must match between the two positions. Only the odd
    // entries, the values, may differ.
    for (int i = 0; i < 120; i += 2)
        ASSERT_EQ(subPart[i], lotPart[i]) << "the same identifiers in every position";
    const LotPacker packer(*dataModuleFor(*exchange), 11, 1);
    // Column c's value sits at entry 2·c+1. A field in column 3, for example, has its identifier
    // at 6 and its value at 7.
    const auto fieldOf = [&](const QStringList &part, const char *name) {
        return part.value(2 * packer.column(QString::fromUtf8(name)) + 1);
    };
    // Only the first 15 characters are compared. USL_OPL goes on with more wording after the
    // share.
    EXPECT_EQ(fieldOf(lotPart, "USL_OPL").left(15), QStringLiteral("Предоплата 30% "));
    EXPECT_EQ(fieldOf(lotPart, "delivery_period"),
              QStringLiteral("в течение 30 календарных дней с даты регистрации биржевой сделки"));
    EXPECT_EQ(fieldOf(lotPart, "stat_code_49"), QStringLiteral("11"));
    // The price keeps the decimal comma exactly as it was given.
    EXPECT_EQ(fieldOf(lotPart, "START_PRICE"), QStringLiteral("2400,5"));
    EXPECT_EQ(fieldOf(subPart, "GRADE"), QStringLiteral("АИ-92-К5"));
    EXPECT_EQ(fieldOf(subPart, "LOT_VALUE"), QStringLiteral("50"));
    EXPECT_EQ(myLots(), before + 1);
}

// An unknown session key makes the exchange refuse the send. The CLI exits with 1, puts the
// server's text in Result, and still prints one position (120 entries) and the 13 terms.
TEST_F(CliSendLot, RefusedLotExitsWithOneAndStillPrintsTheArrays)
{
    const int before = myLots();
    ProgramRun run = runCli(lot(termsAndDelivery() + send(QStringLiteral("no-such-key"))));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral(
        "Result=refused: Сеанс работы с торговой системой недействителен. Выполните вход в систему повторно.\n")))
        << run.out.toStdString();
    EXPECT_EQ(array(run, "DataArr").size(), 120) << "the arrays are printed whatever the outcome";
    EXPECT_EQ(array(run, "usl_post_arr").size(), 13);

    EXPECT_EQ(myLots(), before);
}

// Exit code 1 marks input that the frame's checks refused. Exit code 2 marks a command line that
// cannot be used. Each message only has to appear somewhere in stderr.
TEST_F(CliSendLot, FrameInputThatIsRefused)
{
    const struct {
        const char *name;
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        {"deferred part without its days", {"--payment-terms", "cxMaskEditPrep=50", "cxMaskEditPrepDay=5"}, 1,
         "the payment terms were refused: Поле \"Отсрочка -> Срок\"  заполнено неправильно!"},
        {"no such moment", {"--payment-terms", "cxLookupComboBox2=завтра"}, 1,
         "в списке поля «cxLookupComboBox2» нет значения «завтра» (в списке: "},
        {"share beyond the mask", {"--payment-terms", "cxMaskEditPrep=1000"}, 1,
         "поле «cxMaskEditPrep» условий оплаты не принимает «1000»"},
        {"unknown control", {"--payment-terms", "cxSomething=1"}, 2, "--payment-terms has no control cxSomething"},
        {"delivery without a term", {"--delivery", "begin_period_Combo=с даты регистрации биржевой сделки"}, 1,
         "the delivery period was refused"},
        {"not KEY=VALUE", {"--delivery", "begin_period_Combo"}, 2, "--delivery needs KEY=VALUE"},
        {"send without a key", {"--send"}, 2, "--send needs --session-key KEY"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runCli(lot(c.args));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
}

// Rows with the same number in the lot column form one lot, and a row with empty cells adds a
// sub-lot. The good file has lot 1 with a sub-lot and lot 2, and the bad file has an unknown grade
// on its third line, counting the header.
TEST_F(CliSendLot, LotsFromAFile)
{
    QTemporaryDir dir;
    const auto file = [&](const char *name, const QStringList &lines) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\n")).toUtf8());
        return path;
    };
    // The delivery pop-up's method and term; it words delivery_period.
    const QString header = "lot;NAME_GOOD;GRADE;ID_NAPRAV;VAL_NAME_ENG;START_PRICE;LOT_VALUE;ACT;DELIVERY_BASIS;USL_OPL;"
                           "delivery_method;stat_term;prepayment;prepayment_term;prepayment_moment;prepayment_day";
    const QString good = file("good.csv", {header,
        "1;Бензин автомобильный;АИ-92-К5;продажа;BYN;2400,5;120;20%;Франко-склад продавца;Предоплата 100%;с даты регистрации биржевой сделки;в течение 30 календарных дней;100;5;1;1",
        "1;;АИ-95-К5;;;2300;50;;;;;;;;;",
        "2;Бензин автомобильный;АИ-98-К5;продажа;BYN;2500;10;20%;Франко-склад продавца;Предоплата 100%;с даты регистрации биржевой сделки;в течение 30 календарных дней;100;3;1;1"});
    const QString bad = file("bad.csv", {header,
        "1;Бензин автомобильный;АИ-92-К5;продажа;BYN;2400,5;120;20%;Франко-склад продавца;Предоплата 100%;с даты регистрации биржевой сделки;в течение 30 календарных дней;100;5;1;1",
        "2;Бензин автомобильный;АИ-80;продажа;BYN;2500;10;20%;Франко-склад продавца;Предоплата 100%;с даты регистрации биржевой сделки;в течение 30 календарных дней;100;3;1;1"});
    const QStringList base{"lot", "--url", exchange->baseUrl(), "--trader", "77", "--firm", "12", "--session", "512",
                           "--bid-type", "11", "--from-file"};
    const int before = myLots();

    // A single bad row stops the whole file before anything is sent.
    ProgramRun run = runCli(base + QStringList{bad} + send(key));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Строка 3: в списке поля «Марка (сорт)» нет значения «АИ-80»")))
        << run.err.toStdString();
    EXPECT_EQ(myLots(), before) << "nothing sent from a file not taken whole";

    run = runCli(base + QStringList{good});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The count looks for NAME_GOOD after a newline, and the +1 covers the first row's NAME_GOOD
    // at the very start of the output, which has no newline before it.
    EXPECT_EQ(run.out.count(QStringLiteral("\nNAME_GOOD=")) + 1, 3) << "three rows printed";

    run = runCli(base + QStringList{good} + send(key));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.filter(QRegularExpression("^(Lot|Result)=")),
              (QStringList{"Lot=1", "Result=accepted", "Lot=2", "Result=accepted"}));
    // Lot 1 has two positions (2 × 120 entries) and lot 2 has one (120 entries).
    EXPECT_EQ(lines.filter(QRegularExpression("^DataArr")).size(), 2 * 120 + 120);
    // Index 2 holds the prepayment days, as 5 did in the first test. Here it is 3, from lot 2's
    // row.
    EXPECT_TRUE(lines.contains(QStringLiteral("usl_post_arr[2]=3")));
    EXPECT_EQ(myLots(), before + 2);
}
