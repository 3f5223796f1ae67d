// Filing, changing, loading back and deleting lots. Each test starts its own
// exchange, since these change its data.
#include "BidLoadingSupport.h"

#include "remote/DelLotCheck.h"
#include "support/Session.h"

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Direction text passed to viewParams for the sell-side views of session 512; the deletion test
// spells the buying direction out for session 514.
const char *kSell = "продажа";

// Each test gets a fresh exchange process, so lots filed, changed or deleted in one test are never
// seen by another.
class WriteLot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test-control switch is what lets the refusal test call setFault on this process
        // later.
        exchange = std::make_unique<ExchangeProcess>(QStringList{QStringLiteral("--test-control")});
        dm = dataModuleFor(*exchange);
        // The demo trader's key is the default that send falls back to when a case gives no key.
        demoKey = sessionKeyFor(*exchange, QStringLiteral("demo"));
    }

    // What WriteLot reports: its boolean result and the text it puts into the message argument.
    struct Outcome {
        bool result;
        QString message;
    };
    // Packs the positions with a LotPacker for the same bid type and market, then calls WriteLot
    // with the packed strings. The declared size is data.size() plus sizeAdjust, so a case can
    // declare, for example, two strings fewer than it sends. An empty key is replaced by demoKey,
    // so no case can send an empty key.
    Outcome send(int bidType, int market, const QList<QMap<QString, QString>> &positions,
                 const QStringList &terms = fullPrepaymentTerms(), QString key = {}, int sizeAdjust = 0)
    {
        const LotPacker packer(*dm, bidType, market);
        const QStringList data = packer.pack(positions);
        QString message;
        // With sizeAdjust at 0 the declared size always equals the packed length, and the position
        // count always equals the number of maps passed in.
        const bool result = dm->GetIvosk_Loader().WriteLot(bidType, market, int(data.size()) + sizeAdjust,
                                                           int(positions.size()), data, terms,
                                                           key.isEmpty() ? demoKey : key, message);
        return {result, message};
    }

    // n starts at -1, so a call that never sets it yields -1, which no expected count in these
    // tests equals.
    int count(const QString &params)
    {
        int n = -1;
        QString text;
        dm->GetIvosk_Loader().GetViewBidCountN(params, QString(), n, text);
        return n;
    }

    // Opens odpGetDBEditLot for one lot and returns its field records. mine is "1" to load the
    // trader's own lot and "0" to load it as a template.
    std::unique_ptr<ClientDataSet> editLot(int idGood, const char *mine, const char *fromOff = "")
    {
        auto ds = providerDataSet(*dm, QStringLiteral("odpGetDBEditLot"),
                                  {in("VSIDGOOD", QString::number(idGood)), in("VSADDGOOD", QString()),
                                   in("VSISMYLOT", QString::fromUtf8(mine)), in("VSFROMOFF", QString::fromUtf8(fromOff)),
                                   cursor(), outParam("vsRetStr")});
        ds->open();
        return ds;
    }

    // Members are destroyed in reverse order, so dm goes before the exchange process it talks to.
    std::unique_ptr<ExchangeProcess> exchange;
    std::unique_ptr<Tdata_Mod> dm;
    QString demoKey;
};

} // namespace

// Session 512 starts with one of trader 77's lots, and the numbers seen later are 1 and 9.
TEST_F(WriteLot, AcceptedLotIsListedLoadedBackAndChangedInPlace)
{
    const QString mine = viewParams(512, kSell, "Мои заявки", 77);
    ASSERT_EQ(count(mine), 1);

    QMap<QString, QString> second = petrolPosition();
    second[QStringLiteral("GRADE")] = QStringLiteral("АИ-95-К5");
    second[QStringLiteral("STAT_CODE_55")] = QStringLiteral("7302");
    second[QStringLiteral("LOT_VALUE")] = QStringLiteral("80,5");
    // Three positions filed together make one lot, and the second position differs in grade, code
    // and quantity.
    const Outcome out = send(11, 1, {petrolPosition(), second, petrolPosition()});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.message, QString());
    // The count rises from 1 to 2, not 4, because sub-lots are not counted as lots of their own.
    EXPECT_EQ(count(mine), 2);

    auto page = viewPage(*dm, mine, false, 0, 40);
    EXPECT_EQ(lotNumbers(*page), (QStringList{"1", "9"}));
    ASSERT_TRUE(page->locate(u"NUM_LOT", QStringLiteral("9")));
    // The main row's ID_GOOD is the lot's id; the following row is expected to be the second
    // position, linked back to it through ADD_GOOD.
    const int lot = page->fieldByName(u"ID_GOOD").asInteger();
    EXPECT_EQ(page->fieldByName(u"LOT_VALUE").asFloat(), 120.0);
    EXPECT_EQ(page->fieldByName(u"START_PRICE").asFloat(), 2400.5);
    page->next();
    EXPECT_EQ(page->fieldByName(u"ADD_GOOD").asInteger(), lot);
    EXPECT_EQ(page->fieldByName(u"LOT_VALUE").asFloat(), 80.5);

    // Loaded back: positions × (F − 6) / 2 records, so the editor's arithmetic
    // gives three rows of equal length.
    const int F = LotPacker(*dm, 11, 1).fieldCount();
    auto records = editLot(lot, "1");
    const int R = records->recordCount();
    // Each position comes back as (F − 6) / 2 records. If F were 20, that is 7 per position and 21
    // for three.
    EXPECT_EQ(R, 3 * ((F - 6) / 2));
    // Divides the way the editor does; with equal-length rows this gives the position count.
    const int rows = R / ((F - 6) / 2);
    EXPECT_EQ(rows, 3);
    QMap<int, QString> firstRow; // field number -> data
    QMap<int, QString> codes;
    records->first();
    // Reads only the first row's R / rows records, keyed by field number, keeping the data and
    // code_nsi apart.
    for (int i = 0; i < R / rows; ++i, records->next()) {
        firstRow.insert(records->fieldByName(u"field_number").asInteger(), records->fieldByName(u"field_data").asString());
        codes.insert(records->fieldByName(u"field_number").asInteger(), records->fieldByName(u"code_nsi").asString());
    }
    const LotPacker packer(*dm, 11, 1);
    // Packer columns are 0-based and the records' field numbers are 1-based, hence the + 1.
    const auto fieldNumber = [&](const char *name) { return packer.column(QString::fromUtf8(name)) + 1; };
    EXPECT_EQ(firstRow.value(fieldNumber("NAME_GOOD")), QStringLiteral("Бензин автомобильный"));
    EXPECT_EQ(codes.value(fieldNumber("NAME_GOOD")), QStringLiteral("1101"));
    EXPECT_EQ(firstRow.value(fieldNumber("START_PRICE")), QStringLiteral("2400,5"));
    EXPECT_EQ(firstRow.value(fieldNumber("num_lot")), QStringLiteral("9"));
    EXPECT_EQ(codes.value(fieldNumber("num_lot")), QStringLiteral("512")) << "id_session rides with num_lot";
    EXPECT_FALSE(firstRow.contains(fieldNumber("id_good"))) << "the editor numbers its rows itself";
    // Someone else's lot as a template: no lot number.
    records = editLot(lot, "0");
    records->first();
    for (; !records->eof(); records->next()) {
        if (records->fieldByName(u"field_number").asInteger() == fieldNumber("num_lot")) {
            EXPECT_TRUE(records->fieldByName(u"field_data").isNull());
        }
    }

    // Payment terms for the lot: the full-prepayment terms sent by default are read back as 100 %
    // prepayment with a term of 5.
    dm->GetUslOplFromDB(lot, 0);
    EXPECT_EQ(dm->get_usl_opl_db_CDS.fieldByName(u"prepayment").asInteger(), 100);
    EXPECT_EQ(dm->get_usl_opl_db_CDS.fieldByName(u"prepayment_term").asInteger(), 5);

    // Sent again with its number: the same lot, changed.
    QMap<QString, QString> changed = petrolPosition();
    // Giving num_lot 9 makes WriteLot update lot 9 in place, with one position instead of three.
    changed[QStringLiteral("num_lot")] = QStringLiteral("9");
    changed[QStringLiteral("LOT_VALUE")] = QStringLiteral("150");
    const Outcome again = send(11, 1, {changed});
    EXPECT_TRUE(again.result);
    EXPECT_EQ(again.message, QString());
    // Still 2: the update added no lot, and the id stays the same as before.
    EXPECT_EQ(count(mine), 2);
    page = viewPage(*dm, mine, false, 0, 40);
    ASSERT_TRUE(page->locate(u"NUM_LOT", QStringLiteral("9")));
    EXPECT_EQ(page->fieldByName(u"ID_GOOD").asInteger(), lot);
    EXPECT_EQ(page->fieldByName(u"LOT_VALUE").asFloat(), 150.0);
    EXPECT_EQ(editLot(lot, "1")->recordCount(), (F - 6) / 2) << "the sub-lots went with the change";
}

// Every case below is refused, so the count of all bids in session 512 must end where it began.
TEST_F(WriteLot, RefusalsLeaveTheBidsAsTheyWere)
{
    const QString all = viewParams(512, kSell, "Все заявки", 77);
    const int before = count(all);
    const QString brokerKey = sessionKeyFor(*exchange, QStringLiteral("broker"));
    // Copies petrolPosition and overwrites only the named fields.
    const auto with = [](std::initializer_list<std::pair<const char *, const char *>> changes) {
        QMap<QString, QString> p = petrolPosition();
        for (const auto &[name, value] : changes)
            p[QString::fromUtf8(name)] = QString::fromUtf8(value);
        return p;
    };
    // A position filed by trader 88 of firm 20 on behalf of the client with the given registration
    // text, to be sent with the broker's key.
    const auto forBroker = [&](const char *clientReg) {
        return with({{"id_trader", "88"}, {"id_saler", "20"}, {"name_client", clientReg}});
    };
    QStringList badTerms = fullPrepaymentTerms();
    // The prepayment-above-100 % case sends these terms, with the second entry set to 150.
    badTerms[1] = QStringLiteral("150");
    // result is false only for the size, term-count and template cases; for every other refusal
    // WriteLot returns true and the reason is in the message.
    const struct {
        const char *name;
        int bidType;
        int market;
        QMap<QString, QString> position;
        QStringList terms;
        QString key;
        int sizeAdjust;
        bool result;
        const char *message; // part of ErrorMes
    } cases[] = {
        {"unknown session key", 11, 1, petrolPosition(), fullPrepaymentTerms(), QStringLiteral("no-such-key"), 0, true, "недействителен"},
        {"size does not add up", 11, 1, petrolPosition(), fullPrepaymentTerms(), {}, -2, false, "размер"},
        {"twelve payment terms", 11, 1, petrolPosition(), fullPrepaymentTerms().mid(0, 12), {}, 0, false, "условий оплаты"},
        {"no template", 77, 1, petrolPosition(), fullPrepaymentTerms(), {}, 0, false, "Шаблон"},
        {"acceptance suspended", 11, 1, with({{"id_session", "516"}}), fullPrepaymentTerms(), {}, 0, true, "завершена процедура приема заявок"},
        {"trading over", 12, 1, with({{"id_session", "517"}}), fullPrepaymentTerms(), {}, 0, true, "завершена процедура приема заявок"},
        {"archived session", 11, 1, with({{"id_session", "480"}}), fullPrepaymentTerms(), {}, 0, true, "завершена процедура приема заявок"},
        {"no such session", 11, 1, with({{"id_session", "999"}}), fullPrepaymentTerms(), {}, 0, true, "не найдена"},
        {"group not traded", 12, 1, petrolPosition(), fullPrepaymentTerms(), {}, 0, true, "не торгуется"},
        {"market of another session", 11, 2, petrolPosition(), fullPrepaymentTerms(), {}, 0, true, "Тип рынка"},
        {"quantity missing", 11, 1, with({{"LOT_VALUE", ""}}), fullPrepaymentTerms(), {}, 0, true, "Не заполнено поле \"Количество\" (позиция 1)"},
        {"negative quantity", 11, 1, with({{"LOT_VALUE", "-5"}}), fullPrepaymentTerms(), {}, 0, true, "Неверное значение поля \"Количество\""},
        {"price not a number", 11, 1, with({{"START_PRICE", "дорого"}}), fullPrepaymentTerms(), {}, 0, true, "Неверное значение"},
        {"good of another group", 11, 1, with({{"STAT_CODE_1", "1301"}}), fullPrepaymentTerms(), {}, 0, true, "не относится"},
        {"another trader's name", 11, 1, with({{"id_trader", "78"}}), fullPrepaymentTerms(), {}, 0, true, "другого трейдера"},
        {"lot of another trader", 11, 1, with({{"num_lot", "3"}}), fullPrepaymentTerms(), {}, 0, true, "подан другим трейдером"},
        {"unknown lot number", 11, 1, with({{"num_lot", "99"}}), fullPrepaymentTerms(), {}, 0, true, "не найден"},
        {"prepayment above 100 %", 11, 1, petrolPosition(), badTerms, {}, 0, true, "условия оплаты"},
        {"branch of another firm", 11, 1, with({{"id_firm_branch", "1234501"}}), fullPrepaymentTerms(), {}, 0, true, "подразделение"},
        {"client without agreement", 11, 1, forBroker("3456789001"), fullPrepaymentTerms(), brokerKey, 0, true, "отсутствует договор"},
        {"not the broker's client", 11, 1, forBroker("0000031001"), fullPrepaymentTerms(), brokerKey, 0, true, "не обслуживается"},
    };
    // Each case sends a single position; SCOPED_TRACE names the case in any failure.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = send(c.bidType, c.market, {c.position}, c.terms, c.key, c.sizeAdjust);
        EXPECT_EQ(out.result, c.result);
        // A case-insensitive substring match, so only a distinctive part of each message is
        // pinned.
        EXPECT_TRUE(out.message.contains(QString::fromUtf8(c.message), Qt::CaseInsensitive)) << qPrintable(out.message);
    }
    EXPECT_EQ(count(all), before);

    // A broker's client with an agreement is accepted, and so is the test
    // control's refusal passed on as a false result.
    EXPECT_EQ(send(11, 1, {forBroker("1234567001")}, fullPrepaymentTerms(), brokerKey).message, QString());
    // The refuse fault makes the loader answer false, with the given reason as its message.
    exchange->setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("refuse"), {{QStringLiteral("reason"), QStringLiteral("Сервер занят")}});
    const Outcome refused = send(11, 1, {petrolPosition()});
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.message, QStringLiteral("Сервер занят"));
}

TEST_F(WriteLot, FiledLotRaisesTheRequiredDeposit)
{
    // Reads requiredDeposit for session 512, trader 77, firm 12 and direction "2" from the first
    // row of opGetDepositInfo.
    const auto required = [&] {
        auto ds = providerDataSet(*dm, QStringLiteral("opGetDepositInfo"),
                                  {in("viIdSession", 512), in("viIdTrader", 77), in("viIdFirm", 12), in("vsIdNaprav", QStringLiteral("2")),
                                   outParam("vsDepositSumMin"), cursor()});
        ds->open();
        ds->first();
        return ds->fieldByName(u"requiredDeposit").asFloat();
    };
    const double before = required();
    ASSERT_TRUE(send(11, 1, {petrolPosition()}).message.isEmpty());
    // The deposit grows by 5 % of 345672, that is by 17283.6.
    EXPECT_DOUBLE_EQ(required(), before + 345672 * 0.05);
}

TEST_F(WriteLot, DeletingALot)
{
    // Rebuilds cdsDelLot's parameters on each call, closing it and clearing the old list so no
    // parameter is created twice. VNRET is preset to 0 before execute, and the function returns
    // VNRET.
    const auto del = [&](int idGood, int group, const QString &check, const QString &key) {
        ClientDataSet &ds = dm->cdsDelLot;
        ds.close();
        ds.params().clear();
        for (const P &p : {in("VNIDGOOD", idGood), in("VNIDGROUP", group), in("VNIDSEL", 1), in("VSIDU", check),
                           in("VSSESSIONKEY", key), outParam("VsRetStr"), outParam("VNRET", FieldType::Integer)})
            ds.params().createParam(p.type, p.name, p.dir).setValue(p.value);
        ds.params().paramByName(u"VNRET").setValue(0);
        ds.execute();
        return ds.params().paramByName(u"VNRET").asInteger();
    };
    // Refusal codes: -1 for an unknown key, -2 for an unknown lot, -3 for another trader's lot, -4
    // for a session that no longer accepts bids, and -5 for a check value made for a different
    // lot.
    const struct {
        const char *name;
        int idGood;
        QString check;
        QString key;
        int code;
    } refusals[] = {
        {"unknown key", 1001, DelLotCheckValue(77, 1001), QStringLiteral("no-such-key"), -1},
        {"unknown lot", 99999, DelLotCheckValue(77, 99999), demoKey, -2},
        {"check value of another lot", 1001, DelLotCheckValue(77, 1003), demoKey, -5},
        {"another trader's lot", 1004, DelLotCheckValue(77, 1004), demoKey, -3},
        {"acceptance suspended", 1023, DelLotCheckValue(77, 1023), demoKey, -4},
        {"archived", 1025, DelLotCheckValue(77, 1025), demoKey, -4},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(del(r.idGood, 1, r.check, r.key), r.code);
        // Every refusal also leaves a text in VsRetStr.
        EXPECT_FALSE(dm->cdsDelLot.params().paramByName(u"VsRetStr").asString().isEmpty());
    }

    const QString mine512 = viewParams(512, kSell, "Мои заявки", 77);
    ASSERT_EQ(count(mine512), 1);
    // The check value is read with either decimal separator.
    QString pointed = DelLotCheckValue(77, 1001);
    // Swapping each comma for a point must still be accepted.
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    EXPECT_EQ(del(1001, 1, pointed, demoKey), 0);
    EXPECT_EQ(count(mine512), 0);
    // Lot 1002 is 1001's sub-lot, so after the delete the editor finds no records for it.
    EXPECT_EQ(editLot(1002, "1")->recordCount(), 0) << "the sub-lot went with its lot";

    // A sub-lot with the group flag takes its whole lot.
    const QString mine514 = viewParams(514, "покупка", "Мои заявки", 77);
    ASSERT_EQ(count(mine514), 1);
    // 1019 is a sub-lot sent with group 1, and the whole lot in session 514 disappears.
    EXPECT_EQ(del(1019, 1, DelLotCheckValue(77, 1019), demoKey), 0);
    EXPECT_EQ(count(mine514), 0);
}
