// The bid views' reads: counts, pages, views, filters, the archive and the
// details panels.
#include "BidLoadingSupport.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Checks the bid views' reads against the shared exchange. viewParams builds one request from
// session, direction, view kind, trader and optional column filters or analogue choice, and both
// the count call and the page read take it, so each case checks that the count, the empty-result
// text and the page's lot numbers agree. Other tests show that pages follow the client's row
// bounds and carry every field whatever view template the server sends, then read a lot's rows
// with its sub-lots and analogue markers, the details and participant panels, the classifier name
// and the deposit figures of a participant and a broker. These constants are the view and
// direction texts passed to viewParams.
const char *kAll = "Все заявки";
const char *kMine = "Мои заявки";
const char *kRejected = "Мои заявки, отклоненные отделом";
const char *kFirm = "Заявки моей фирмы";
const char *kBuy = "покупка";
const char *kSell = "продажа";

} // namespace

TEST(Views, CountsAndPagesAgreeForEveryKindOfView)
{
    auto dm = dataModuleFor(sharedExchange());
    // count must equal the number of listed lots, and an empty list also expects the "not found"
    // text from both the count and the page.
    const struct {
        const char *name;
        QString params;
        bool archive;
        QStringList lots; // lot numbers in order
    } cases[] = {
        {"all sales", viewParams(512, kSell, kAll, 77), false, {"1", "3", "8"}},
        {"all purchases", viewParams(512, kBuy, kAll, 77), false, {"4", "5", "6", "7"}},
        {"own sales", viewParams(512, kSell, kMine, 77), false, {"1"}},
        {"own rejected sales", viewParams(512, kSell, kRejected, 77), false, {"2"}},
        {"broker's purchases", viewParams(512, kBuy, kMine, 88), false, {"6"}},
        {"the firm's purchases", viewParams(512, kBuy, kFirm, 78), false, {"7"}},
        {"the firm's sales", viewParams(512, kSell, kFirm, 77), false, {"1", "3", "8"}},
        {"by good, any case", viewParams(512, kBuy, kAll, 77, false, {{1, QStringLiteral("бензин")}}), false, {"4"}},
        {"\";\" in a filter", viewParams(512, kBuy, kAll, 77, false, {{1, QStringLiteral("Бензин;автомобильный")}}), false, {"4"}},
        {"a sub-lot matches", viewParams(512, kSell, kAll, 77, false, {{2, QStringLiteral("АИ-95")}}), false, {"1"}},
        {"two filters", viewParams(512, kSell, kAll, 77, false, {{1, QStringLiteral("топливо")}, {7, QStringLiteral("BYN")}}), false, {"8"}},
        {"by reason of rejection", viewParams(512, kSell, kRejected, 77, false, {{13, QStringLiteral("предельную")}}), false, {"2"}},
        {"analogues admitted", viewParams(514, kBuy, kAll, 77, false, {}, QStringLiteral("Да")), false, {"1", "4"}},
        {"analogues not admitted", viewParams(514, kBuy, kAll, 77, false, {}, QStringLiteral("Нет")), false, {"3"}},
        {"archive", viewParams(480, kSell, kAll, 77, true), true, {"1"}},
        {"archive, own bids", viewParams(481, kSell, kMine, 77, true), true, {"2"}},
        {"archive, firm view lists all", viewParams(480, kBuy, kFirm, 77, true), true, {"2"}},
        {"an archived session is not current", viewParams(480, kSell, kAll, 77), false, {}},
        {"a current session is not archived", viewParams(512, kSell, kAll, 77, true), true, {}},
        {"no such session", viewParams(999, kSell, kAll, 77), false, {}},
        {"nothing to match", viewParams(512, kSell, kAll, 77, false, {{1, QStringLiteral("арматура")}}), false, {}},
    };
    // Filters are given as column index and text; the cases show matching ignores case, accepts
    // ";" in the text, matches on a sub-lot's field and combines two filters.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        QString text;
        // An archive read sends "YES" as the switch and a current read sends an empty string.
        dm->GetIvosk_Loader().GetViewBidCountN(c.params, c.archive ? QStringLiteral("YES") : QString(), count, text);
        EXPECT_EQ(count, c.lots.size());
        // The text is set only when nothing matches; a non-empty result leaves it empty.
        EXPECT_EQ(text, c.lots.isEmpty() ? QStringLiteral("По заданным условиям заявки не найдены") : QString());
        // Rows 0 to 40 are enough to hold every case's lots, so the page lists them all.
        auto page = viewPage(*dm, c.params, c.archive, 0, 40);
        EXPECT_EQ(lotNumbers(*page), c.lots);
        // The page's VsRetStr out-parameter must carry the same text the count call returned.
        EXPECT_EQ(page->params().paramByName(u"VsRetStr").asString(), text);
    }
    // The count without the archive switch.
    int count = -1;
    QString text;
    // The same request as the "all purchases" case, sent without the archive argument, gives the
    // same 4.
    dm->GetIvosk_Loader().GetViewBidCount(viewParams(512, kBuy, kAll, 77), count, text);
    EXPECT_EQ(count, 4);
}

// A server may list in its view template only the columns a view shows; the
// rows of a page carry every field either way, and the filters still go to
// the shown columns in order.
TEST(Views, PagesCarryEveryFieldWhicheverTemplateIsServed)
{
    // Each template option starts its own exchange process instead of the shared one, so its view
    // template differs only by this switch.
    for (const char *set : {"full", "shown"}) {
        SCOPED_TRACE(set);
        ExchangeProcess exchange({QStringLiteral("--view-template"), QString::fromLatin1(set)});
        auto dm = dataModuleFor(exchange);
        // The template rows come back with their name, visibility and column_position read as
        // text.
        auto tpl = providerDataSet(*dm, QStringLiteral("odpUniViewTemplate"), {in("one", 0)});
        tpl->open();
        const QStringList names = columnTexts(*tpl, "name");
        const QStringList shown = {"NUM_LOT", "NAME_GOOD", "GRADE", "SIZE_GOOD", "LOT_VALUE", "ED_IZM", "START_PRICE",
                                   "VAL_NAME_ENG", "SUM_NDS", "PRICE_WITH_NDS", "USL_OPL", "DELIVERY_PERIOD",
                                   "DELIVERY_BASIS", "IS_TRADE_ANALOGUES", "REASON_REJECTION"};
        // With only the shown columns served, each is visible and positions run 1 to 15 in the
        // listed order.
        if (QByteArray(set) == "shown") {
            EXPECT_EQ(names, shown);
            EXPECT_EQ(columnTexts(*tpl, "visibility"), QStringList(shown.size(), QStringLiteral("1")));
            QStringList positions;
            for (int i = 1; i <= shown.size(); ++i)
                positions.append(QString::number(i));
            EXPECT_EQ(columnTexts(*tpl, "column_position"), positions);
        } else {
            // The full template starts with the same 15 shown columns and also lists the hidden
            // ones.
            EXPECT_EQ(names.mid(0, shown.size()), shown);
            for (const char *hidden : {"ID_GOOD", "ADD_GOOD", "ID_TRADER", "ID_STAT_GROUP", "PRECISION", "ANALOG"})
                EXPECT_TRUE(names.contains(QString::fromLatin1(hidden))) << hidden;
        }

        auto page = viewPage(*dm, viewParams(513, kSell, kAll, 77), false, 0, 40);
        // Good 4002 of session 513 is read as a sub-lot of 4001; its hidden fields must reach the
        // page even when the template lists only shown columns.
        ASSERT_TRUE(page->locate(u"ID_GOOD", 4002));
        EXPECT_EQ(page->fieldByName(u"ADD_GOOD").asInteger(), 4001);
        EXPECT_EQ(page->fieldByName(u"ID_TRADER").asInteger(), 78);
        EXPECT_EQ(page->fieldByName(u"ID_STAT_GROUP").asInteger(), 12);
        EXPECT_EQ(page->fieldByName(u"PRECISION").asInteger(), 0);
        EXPECT_EQ(page->fieldByName(u"ANALOG").asInteger(), 0);
        EXPECT_EQ(page->fieldByName(u"NAME_GROUP").asString(), QStringLiteral("Лесоматериалы"));
        for (const QString &name : shown)
            EXPECT_TRUE(page->findField(name).has_value()) << qPrintable(name);
        // The seventh shown column is the currency.
        EXPECT_EQ(lotNumbers(*viewPage(*dm, viewParams(512, kSell, kAll, 77, false, {{7, QStringLiteral("BYN")}}), false, 0, 40)),
                  (QStringList{"1", "8"}));
        // Filter index 0 is the first shown column, NUM_LOT, so "6" keeps only lot 6.
        EXPECT_EQ(lotNumbers(*viewPage(*dm, viewParams(513, kSell, kAll, 77, false, {{0, QStringLiteral("6")}}), false, 0, 40)),
                  QStringList{"6"});
    }
}

TEST(Views, PagesFollowTheClientsBounds)
{
    auto dm = dataModuleFor(sharedExchange());
    const QString params = viewParams(512, kBuy, kAll, 77);
    // Page size 2: page 1 asks rows 0 to 2, page n rows 2n-1 to 2n.
    const struct {
        int first, last;
        QStringList lots;
    } pages[] = {{0, 2, {"4", "5"}}, {3, 4, {"6", "7"}}, {5, 6, {}}, {4, 3, {}}, {-5, 1, {"4"}}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.first);
        auto page = viewPage(*dm, params, false, p.first, p.last);
        EXPECT_EQ(lotNumbers(*page), p.lots);
    }
}

TEST(Views, RowsOfALotAndItsSubLots)
{
    auto dm = dataModuleFor(sharedExchange());
    // Rows 0 to 1 hold exactly lot 1 and its sub-lot, so the bounds count rows, not lots.
    auto page = viewPage(*dm, viewParams(512, kSell, kAll, 77), false, 0, 1);
    ASSERT_EQ(page->recordCount(), 2) << "lot 1 and its sub-lot";
    page->first();
    EXPECT_EQ(page->fieldByName(u"ID_GOOD").asInteger(), 1001);
    // ADD_GOOD is -1 on a lot's own row; on a sub-lot's row it holds the parent's ID_GOOD, 1001.
    EXPECT_EQ(page->fieldByName(u"ADD_GOOD").asInteger(), -1);
    EXPECT_EQ(page->fieldByName(u"LOT_VALUE").value(), QVariant(500.0));
    EXPECT_EQ(page->fieldByName(u"START_PRICE").value(), QVariant(2350.0));
    // 500 × 2350 = 1 175 000, and with the 20 % VAT that makes 1 410 000.
    EXPECT_EQ(page->fieldByName(u"PRICE_WITH_NDS").value(), QVariant(1410000.0));
    EXPECT_EQ(page->fieldByName(u"PRECISION").asInteger(), 2);
    EXPECT_EQ(page->fieldByName(u"ID_TRADER").asInteger(), 77);
    EXPECT_EQ(page->fieldByName(u"ID_STAT_GROUP").asInteger(), 11);
    EXPECT_EQ(page->fieldByName(u"NAME_GROUP").asString(), QStringLiteral("Нефтепродукты"));
    page->next();
    EXPECT_EQ(page->fieldByName(u"ADD_GOOD").asInteger(), 1001);
    EXPECT_EQ(page->fieldByName(u"GRADE").asString(), QStringLiteral("АИ-95-К5"));

    // Analogue markers in the session with trade in analogues.
    page = viewPage(*dm, viewParams(514, kSell, kAll, 77), false, 0, 40);
    ASSERT_TRUE(page->locate(u"ID_GOOD", 1016));
    EXPECT_EQ(page->fieldByName(u"ANALOG").asInteger(), -1015) << "offered as an analogue of lot 1015";
    page = viewPage(*dm, viewParams(514, kBuy, kAll, 77), false, 0, 40);
    ASSERT_TRUE(page->locate(u"ID_GOOD", 1015));
    // In the purchases of session 514, lot 1015, against which sale 1016 is offered, shows 1, and
    // lot 1017 shows 0.
    EXPECT_EQ(page->fieldByName(u"ANALOG").asInteger(), 1);
    ASSERT_TRUE(page->locate(u"ID_GOOD", 1017));
    EXPECT_EQ(page->fieldByName(u"ANALOG").asInteger(), 0);
}

TEST(Views, DetailsPanels)
{
    auto dm = dataModuleFor(sharedExchange());
    // Opens a details provider for one good and session; vsFromOff selects a current read, an
    // archive read with "YES", or the original goods of an analogue.
    const auto details = [&](const char *provider, int idGood, int session, const char *fromOff) {
        auto ds = providerDataSet(*dm, QString::fromUtf8(provider),
                                  {in("VNIDGOOD", idGood), in("VNIDSESSION", session), in("vsFromOff", QString::fromUtf8(fromOff)),
                                   cursor("VpCursor"), outParam("VsRetStr")});
        ds->open();
        return ds;
    };
    // Maps each row's name to its field_data; QMap::insert keeps only the last row for a repeated
    // name.
    const auto lines = [](ClientDataSet &ds) {
        QMap<QString, QString> out;
        for (ds.first(); !ds.eof(); ds.next())
            out.insert(ds.fieldByName(u"name").asString(), ds.fieldByName(u"field_data").asString());
        return out;
    };

    auto bid = details("opGetVgDataTemplate", 1001, 512, "");
    const QMap<QString, QString> fields = lines(*bid);
    EXPECT_EQ(fields.value(QStringLiteral("LOT_VALUE")), QStringLiteral("500"));
    EXPECT_EQ(fields.value(QStringLiteral("START_PRICE")), QStringLiteral("2350"));
    EXPECT_EQ(fields.value(QStringLiteral("ACT")), QStringLiteral("20%"));
    EXPECT_FALSE(fields.contains(QStringLiteral("STAT_CODE_1"))) << "hidden fields are not shown";
    // The amounts come after quantity, price and rate, as the panel computes them in order.
    const QStringList order = columnTexts(*bid, "name");
    EXPECT_LT(order.indexOf(QStringLiteral("ACT")), order.indexOf(QStringLiteral("SUM_NDS")));
    EXPECT_LT(order.indexOf(QStringLiteral("SUM_NDS")), order.indexOf(QStringLiteral("PRICE_WITHOUT_NDS")));
    EXPECT_LT(order.indexOf(QStringLiteral("LOT_VALUE")), order.indexOf(QStringLiteral("SUM_NDS")));

    // The lookup is by good and session together, and the archive switch must match where the bid
    // lives; both reads give no rows.
    EXPECT_TRUE(details("opGetVgDataTemplate", 1001, 513, "")->isEmpty()) << "another session";
    EXPECT_TRUE(details("opGetVgDataTemplate", 1001, 512, "YES")->isEmpty()) << "not in the archive";
    auto missing = details("opGetVgDataTemplate", 99999, 512, "");
    // An unknown good gives no details, and the reason is returned in VsRetStr.
    EXPECT_FALSE(missing->params().paramByName(u"VsRetStr").asString().isEmpty());

    // The analogue's original goods.
    EXPECT_EQ(lines(*details("opGetVgDataTemplate", 1029, 481, "YES")).value(QStringLiteral("LOT_VALUE")), QStringLiteral("150"));
    // The same archived good shows 150 as itself and 300 for the goods it was offered in place of.
    EXPECT_EQ(lines(*details("opGetVgDataTemplate", 1029, 481, "GOODS_ORIGINAL")).value(QStringLiteral("LOT_VALUE")),
              QStringLiteral("300"));

    // The participant block: firm, client, branch.
    auto firm = details("odpGetVgFirmData", 1007, 512, "");
    ASSERT_EQ(firm->recordCount(), 1);
    // Six fields in three name/code pairs: firm, client and branch.
    ASSERT_EQ(firm->fieldCount(), 6);
    const QStringList expected = {"ООО \"БрокКапитал\"", "0000020001", "ООО \"Лесторгинвест\"", "1234567001",
                                  "Обособленное подразделение \"Лесторгинвест-Пинск\"", "1234567101"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(firm->field(i).asString(), expected[i]);
    firm = details("odpGetVgFirmData", 1005, 512, "");
    EXPECT_EQ(firm->field(0).asString(), QStringLiteral("ОАО \"Борисовдрев\""));
    // Bid 1005 has no client, so the client's name field is null rather than an empty string.
    EXPECT_TRUE(firm->field(2).isNull());

    // Classifier name: current and archive.
    dm->GetNameOkrb(1025, QStringLiteral("YES"));
    EXPECT_EQ(columnTexts(dm->cdsGetNameOkrb, "name_okrb"), QStringList{"Бензин автомобильный"});
    dm->GetNameOkrb(1025, QString());
    EXPECT_TRUE(dm->cdsGetNameOkrb.isEmpty());
}

TEST(Views, DepositFiguresOfAParticipantAndABroker)
{
    auto dm = dataModuleFor(sharedExchange());
    // The deposit query takes session, trader, firm and direction, returns rows per deposit type
    // and gives the minimum sum as an out-parameter.
    const auto deposits = [&](int session, int trader, int firm, const char *naprav) {
        auto ds = providerDataSet(*dm, QStringLiteral("opGetDepositInfo"),
                                  {in("viIdSession", session), in("viIdTrader", trader), in("viIdFirm", firm),
                                   in("vsIdNaprav", QString::fromUtf8(naprav)), outParam("vsDepositSumMin"), cursor()});
        ds->open();
        return ds;
    };
    auto own = deposits(512, 77, 12, "2");
    EXPECT_EQ(columnTexts(*own, "deposit_type"), (QStringList{"1", "2"}));
    // The minimum deposit comes through vsDepositSumMin, not through a row.
    EXPECT_EQ(own->params().paramByName(u"vsDepositSumMin").asString(), QStringLiteral("5000"));
    own->first();
    // 5 % of the sales with VAT in roubles: 1 410 000 + 892 800 + 663 000.
    EXPECT_EQ(own->fieldByName(u"requiredDeposit").asFloat(), 148290.0);
    // Free deposit is 150 000 less the required figure, 1 710.
    EXPECT_EQ(own->fieldByName(u"free_deposit").asFloat(), 150000.0 - 148290.0);
    EXPECT_EQ(own->fieldByName(u"name_eng").asString(), QStringLiteral("BYN"));
    EXPECT_EQ(own->fieldByName(u"precision").asInteger(), 2);
    // The second row, deposit type 2, has neither a minimum nor a required figure.
    own->next();
    EXPECT_TRUE(own->fieldByName(u"min_deposit").isNull());
    EXPECT_TRUE(own->fieldByName(u"requiredDeposit").isNull());

    auto broker = deposits(512, 88, 20, "1");
    // Keeping only deposit type 1 leaves one row per client of the broker, numbered from 1 in num.
    broker->setFilter(QStringLiteral("deposit_type = 1"));
    broker->setFiltered(true);
    EXPECT_EQ(columnTexts(*broker, "name_client"), (QStringList{"0000020001", "1234567001", "2345678001"}));
    EXPECT_EQ(columnTexts(*broker, "num"), (QStringList{"1", "2", "3"}));
    broker->first();
    // The first client row, the broker's own firm, has no minimum deposit.
    EXPECT_TRUE(broker->fieldByName(u"min_deposit").isNull());
    broker->next();
    EXPECT_EQ(broker->fieldByName(u"requiredDeposit").asFloat(), 52800.0) << "5 % of the client's 1 056 000";

    EXPECT_TRUE(deposits(513, 77, 12, "2")->isEmpty()) << "nothing paid for the timber auction";
    EXPECT_TRUE(deposits(512, 77, 20, "1")->isEmpty()) << "a trader of another firm";
}
