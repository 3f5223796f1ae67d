// Deleting a lot from the filed-bids page: the whole lot for a sub-lot,
// another trader's lot refused before anything is sent, and the check
// factor both sides must agree on.
#include "ViewsSupport.h"

#include "app/ConnectionSettings.h"
#include "discovery/Rovian.h"
#include "remote/DelLotCheck.h"
#include "support/MessageBoxRecorder.h"
#include "update/UpdateComp.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;
using namespace tramelo::viewnames;

namespace {

// The check factor goes back to its default whatever a test set.
struct FactorGuard {
    ~FactorGuard() { SetDelLotCheckFactor(kDefaultDelLotCheckFactor); }
};

int delLotRequests(ExchangeProcess &exchange)
{
    int n = 0;
    for (const auto &r : exchange.requests())
        n += r.body.contains("odpDelLot") ? 1 : 0;
    return n;
}

// Reads a Tramelo.ini with the given text the way the connect command does.
void readSettings(const QByteArray &ini)
{
    QTemporaryDir program;
    const QString exe = program.path() + QStringLiteral("/tramelo");
    QFile f(SettingsFilePath(exe));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The proxy from this file, not from a per-user one.
    f.write("[Rovian]\nAllowSetProxy=0\n" + ini);
    f.close();
    TRovian rovian;
    TUpdateComp update;
    ReadConnectionSettings(exe, rovian, update);
}

} // namespace

// Deleting against each set of view templates the exchange serves.
class DelLotPages : public ViewTemplateTest {};
INSTANTIATE_VIEW_TEMPLATES(DelLotPages);

TEST_P(DelLotPages, ASubLotTakesItsWholeLot)
{
    ExchangeProcess exchange(exchangeArgs({QStringLiteral("--test-control")}));
    auto dm = viewDataModule(exchange);
    const QString key = SeededLogin::logIn(*dm, exchange);
    ASSERT_FALSE(key.isEmpty());
    MessageBoxRecorder boxes;
    chooseSession(*dm, 513);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    page.GetFirstPage(513, 77);
    ASSERT_TRUE(lotNumbers(page).contains(QStringLiteral("6")));

    const QModelIndex subLot = rowOfGood(page, 4005);
    ASSERT_TRUE(subLot.parent().isValid());
    QString idGood, addGood;
    page.GetLotIdGoods(subLot, idGood, addGood);
    EXPECT_EQ(idGood, QStringLiteral("4003"));
    EXPECT_EQ(addGood, QStringLiteral("4003"));
    // The focus goes to the next lot.
    EXPECT_EQ(page.GetFocusBeforeDel(subLot), 4006);

    exchange.resetControl();
    EXPECT_TRUE(page.DelDBLot(subLot, 77));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('\n')));
    const auto sent = exchange.requests();
    ASSERT_EQ(sent.size(), 1);
    const QString body = QString::fromUtf8(sent[0].body);
    EXPECT_TRUE(body.contains(key));
    EXPECT_TRUE(body.contains(DelLotCheckValue(77, 4003))) << "the check value of the lot, not of the sub-lot";

    page.GetFirstPage(513, 77);
    EXPECT_FALSE(lotNumbers(page).contains(QStringLiteral("6")));
    EXPECT_FALSE(rowOfGood(page, 4004).isValid());
    EXPECT_FALSE(rowOfGood(page, 4005).isValid());
    EXPECT_TRUE(page.SetFocusAfterDel(4006).isValid());
    EXPECT_EQ(page.current(), rowOfGood(page, 4006, "NUM_LOT").siblingAtColumn(0));
}

TEST_P(DelLotPages, AnotherTradersLotIsRefusedWithoutAskingTheServer)
{
    ExchangeProcess exchange(exchangeArgs({QStringLiteral("--test-control")}));
    auto dm = viewDataModule(exchange);
    SeededLogin::logIn(*dm, exchange);
    MessageBoxRecorder boxes;
    chooseSession(*dm, 513);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    page.GetFirstPage(513, 77);
    exchange.resetControl();
    // Lot 5 (4001) and its sub-lot are trader 78's, of the same firm.
    for (const int idGood : {4001, 4002}) {
        SCOPED_TRACE(idGood);
        boxes.clear();
        EXPECT_FALSE(page.DelDBLot(rowOfGood(page, idGood), 77));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Вы не можете удалить заявку поданную другим трейдером!")});
    }
    EXPECT_EQ(delLotRequests(exchange), 0);
    page.GetFirstPage(513, 77);
    EXPECT_TRUE(rowOfGood(page, 4001).isValid());
}

TEST(DelLot, TheCheckFactorIsASettingBothSidesShare)
{
    FactorGuard guard;
    const struct {
        const char *name;
        QByteArray ini;
        double factor;
    } settings[] = {
        {"no key", "[Connection]\nAllowInvalidCertificates=0\n", 0.7315},
        {"decimal comma", "[Connection]\nDelLotCheckFactor=0,5\n", 0.5},
        {"decimal point, any case", "[connection]\ndellotcheckfactor= 1.25 \n", 1.25},
        {"not a number", "[Connection]\nDelLotCheckFactor=half\n", 0.7315},
        {"not positive", "[Connection]\nDelLotCheckFactor=-2\n", 0.7315},
        {"zero", "[Connection]\nDelLotCheckFactor=0\n", 0.7315},
    };
    for (const auto &s : settings) {
        SCOPED_TRACE(s.name);
        SetDelLotCheckFactor(3);
        readSettings(s.ini);
        EXPECT_DOUBLE_EQ(DelLotCheckFactor(), s.factor);
    }

    // An exchange with another factor refuses the default check value and
    // takes the one of the matching setting.
    ExchangeProcess exchange({QStringLiteral("--del-lot-factor"), QStringLiteral("0,5")});
    auto dm = viewDataModule(exchange);
    SeededLogin::logIn(*dm, exchange);
    MessageBoxRecorder boxes;
    chooseSession(*dm, 513);
    TUniViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    page.GetFirstPage(513, 77);

    readSettings("[Connection]\n");
    EXPECT_FALSE(page.DelDBLot(rowOfGood(page, 4003), 77));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Невозможно удалить выбранный лот!")});

    boxes.clear();
    readSettings("[Connection]\nDelLotCheckFactor=0.5\n");
    EXPECT_TRUE(page.DelDBLot(rowOfGood(page, 4003), 77));
    EXPECT_TRUE(boxes.texts().isEmpty());
    page.GetFirstPage(513, 77);
    EXPECT_FALSE(rowOfGood(page, 4003).isValid());
}

TEST_P(DelLotPages, AFailedCallIsReportedAndRaised)
{
    auto dm = std::make_unique<Tdata_Mod>();
    // Nothing listens on port 1 of the loopback.
    dm->SetServiceBase(QStringLiteral("http://127.0.0.1:1"));
    MessageBoxRecorder boxes;
    TUniViewPage page(*dm, 0);
    // The rows of a page loaded elsewhere: lot 1 of trader 77.
    auto source = viewDataModule(exchange());
    chooseSession(*source, 512);
    TUniViewPage loaded(*source, 0);
    setUpPage(loaded, kSale, kAllBids);
    loaded.GetFirstPage(512, 77);
    page.model.setColumns(loaded.model.columns());
    page.model.load(loaded.cdsView);
    EXPECT_ANY_THROW(page.DelDBLot(rowOfGood(page, 1001), 77));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Ошибка при удалении лота!")});
}
