// The data module's reference queries against the exchange: what each one
// sends (read back from the exchange's record of the requests) and what the
// providers answer.
#include "BidLoadingSupport.h"

#include "platform/DateTimeFields.h"
#include "platform/SoapCodec.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Started with the --test-control argument and kept in a function-local static, unlike
// sharedExchange(). The process starts on the first call, and every later call gets the same one.
// The tests read its received requests back through requests() and clear them with resetControl().
ExchangeProcess &recordingExchange()
{
    static ExchangeProcess exchange({QStringLiteral("--test-control")});
    return exchange;
}

// One parameter as decoded from a recorded request. The field type is not kept, so the checks
// compare only name, direction and value.
struct SentParam {
    QString name;
    ParamType dir;
    QVariant value;
};

// Provider name and parameter list of the last remote-dataset request.
std::pair<QString, QList<SentParam>> lastProviderCall(ExchangeProcess &exchange)
{
    // Only the last request on the IAppServerSOAP channel counts. With none recorded the result is
    // an empty provider name and an empty list, so the caller's size assertion fails instead of
    // indexing into nothing.
    const auto requests = exchange.requests(QStringLiteral("IAppServerSOAP"));
    if (requests.isEmpty())
        return {};
    // A body without a Params part leaves the list empty, and one without ProviderName gives an
    // empty name. Both show up as mismatches in the caller rather than as a throw here.
    const SoapMessage m = SoapCodec::read(requests.last().body);
    QList<SentParam> params;
    if (const SoapValue *packet = m.part(u"Params")) {
        for (const Param &p : RemoteConnection::decodeParams(*packet))
            params.append({p.name(), p.paramType(), p.value()});
    }
    const SoapValue *provider = m.part(u"ProviderName");
    return {provider ? provider->toString() : QString(), params};
}

// Renders the list as "name(direction)=value" items separated by ", ", with the direction as its
// integer value. It is used only in failure messages, so a wrong list is printed whole.
QString describe(const QList<SentParam> &params)
{
    QStringList out;
    for (const SentParam &p : params)
        out.append(QStringLiteral("%1(%2)=%3").arg(p.name).arg(int(p.dir)).arg(variantToText(p.value)));
    return out.join(QStringLiteral(", "));
}

// One row of the table below. The test loop sets no expectations of its own per row: the values it
// checks (provider, ordered inputs, dataset to inspect and the check to run) all come from the
// row.
struct QueryCase {
    const char *name;
    std::function<void(Tdata_Mod &)> run;
    // Pointer to the data module's dataset that run() fills. The loop applies it to the shared
    // module to reach that dataset after the call.
    ClientDataSet Tdata_Mod::*dataset;
    const char *provider;
    // Inputs in the order sent; the output cursor vpCursor follows them.
    QList<std::pair<QString, QVariant>> inputs;
    std::function<void(ClientDataSet &)> check;
};

} // namespace

TEST(DataModuleQueries, EachQuerySendsItsOwnListOnceAndReadsTheAnswer)
{
    ExchangeProcess &exchange = recordingExchange();
    // Read once before any call. The exchange's sessions are compared against this date (cur_date)
    // and against dates offset from it (TIME_BEGIN).
    const QDate today = QDate::currentDate();
    const QueryCase cases[] = {
        {"current sessions", [](Tdata_Mod &dm) { dm.GetSessionsData(QStringLiteral("OIL")); }, &Tdata_Mod::sessions_CDS,
         "sessions_OP", {{QStringLiteral("vFromOff"), QStringLiteral("OIL")}},
         [&](ClientDataSet &ds) {
             // The expected list keeps the order the provider returns, 517, 516, then 512 to 515,
             // not a numeric sort.
             EXPECT_EQ(columnTexts(ds, "ID_SESSION"), (QStringList{"517", "516", "512", "513", "514", "515"}));
             // locate() moves the current record, and the fieldByName reads below read that
             // record. A failed ASSERT here returns only from this lambda; the test loop goes on.
             ASSERT_TRUE(ds.locate(u"ID_SESSION", 512));
             EXPECT_EQ(ds.fieldByName(u"id_session_stage").asInteger(), 5);
             EXPECT_EQ(ds.fieldByName(u"name_session_stage").asString(), QStringLiteral("Прием заявок"));
             EXPECT_EQ(ds.fieldByName(u"price_step").asFloat(), 0.5);
             EXPECT_EQ(ds.fieldByName(u"cur_date").asDate(), today);
             // Session 512 begins two days after today at 10:00, compared as the data module's
             // date-time field value.
             EXPECT_EQ(ds.fieldByName(u"TIME_BEGIN").asDateTime(), dateTimeFields(today.addDays(2), QTime(10, 0)));
             ASSERT_TRUE(ds.locate(u"ID_SESSION", 513));
             // Session 513 has no price step. The field must stay null rather than read as 0.
             EXPECT_TRUE(ds.fieldByName(u"price_step").isNull());
             ASSERT_TRUE(ds.locate(u"ID_SESSION", 514));
             EXPECT_EQ(ds.fieldByName(u"id_session_type").asInteger(), 4);
         }},
        {"archived sessions", [](Tdata_Mod &dm) { dm.GetArchSessionsData(QStringLiteral("OILYES")); },
         &Tdata_Mod::arch_sess_CDS, "sessions_OP", {{QStringLiteral("vFromOff"), QStringLiteral("OILYES")}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "ID_SESSION"), (QStringList{"481", "480", "470"})); }},
        {"broker's clients (firm in id_session)", [](Tdata_Mod &dm) { dm.GetGetClientPowerData(88, 20); },
         &Tdata_Mod::client_power_CDS, "client_power_OP",
         {{QStringLiteral("id_trader"), 88}, {QStringLiteral("id_session"), 20}},
         [](ClientDataSet &ds) {
             // Each client's ten-character registration number starts with its seven-digit firm
             // id. For example "1234567001" gives left(7) "1234567", which equals ID_CLIENT
             // 1234567.
             EXPECT_EQ(ds.recordCount(), 4);
             for (ds.first(); !ds.eof(); ds.next()) {
                 const QString reg = ds.fieldByName(u"CLIENT_REGNUM").asString();
                 EXPECT_EQ(reg.size(), 10);
                 EXPECT_EQ(reg.left(7).toInt(), ds.fieldByName(u"ID_CLIENT").asInteger());
             }
         }},
        {"bid template 11, market 1", [](Tdata_Mod &dm) { dm.GetBidTemplateParams(11, 1); }, &Tdata_Mod::cdsUniTemplate,
         "odpUniTemplate", {{QStringLiteral("id_bid_type"), 11}, {QStringLiteral("id_type_market"), 1}},
         [](ClientDataSet &ds) {
             // The template has 60 rows numbered 1 to 60 in order. expected is compared and then
             // incremented on each record, and NAME_GOOD must be the first row.
             EXPECT_EQ(ds.recordCount(), 60);
             int expected = 1;
             for (ds.first(); !ds.eof(); ds.next())
                 EXPECT_EQ(ds.fieldByName(u"field_number").asInteger(), expected++);
             ds.first();
             EXPECT_EQ(ds.fieldByName(u"name").asString(), QStringLiteral("NAME_GOOD"));
         }},
        {"firm branches", [](Tdata_Mod &dm) { dm.GetFirmBranchData(77, 12, 12); }, &Tdata_Mod::firm_branch_CDS,
         "firm_branch_OP",
         {{QStringLiteral("id_trader"), 77}, {QStringLiteral("id_firm"), 12}, {QStringLiteral("id_firm_client"), 12}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "id_firm_branch"), (QStringList{"1201", "1202"})); }},
        {"prepayment moments", [](Tdata_Mod &dm) { dm.GetUslOplMoment(6, QStringLiteral("1"), QStringLiteral("1"), 0); },
         &Tdata_Mod::usl_opl_moment_CDS, "usl_opl_moment_OP",
         {{QStringLiteral("viIdBidType"), 6}, {QStringLiteral("vsPercent"), QStringLiteral("1")},
          {QStringLiteral("vsVolume"), QStringLiteral("1")}, {QStringLiteral("viIdPrep"), 0}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "id_moment"), (QStringList{"1", "2", "4"})); }},
        {"deferred moments", [](Tdata_Mod &dm) { dm.GetUslOplDelayMoment(6, QStringLiteral("2"), QStringLiteral("-1"), 2); },
         &Tdata_Mod::usl_opl_delay_moment_CDS, "usl_opl_moment_OP",
         {{QStringLiteral("viIdBidType"), 6}, {QStringLiteral("vsPercent"), QStringLiteral("2")},
          {QStringLiteral("vsVolume"), QStringLiteral("-1")}, {QStringLiteral("viIdPrep"), 2}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "id_moment"), (QStringList{"11", "12", "13"})); }},
        {"terms of a filed lot", [](Tdata_Mod &dm) { dm.GetUslOplFromDB(1003, 0); }, &Tdata_Mod::get_usl_opl_db_CDS,
         "get_usl_opl_db_OP", {{QStringLiteral("viIdGood"), 1003}, {QStringLiteral("vFromOFF"), 0}},
         [](ClientDataSet &ds) {
             // A single record: 30 prepaid, 70 deferred with moment 11, and no second deferred
             // part (null, not 0).
             ASSERT_EQ(ds.recordCount(), 1);
             EXPECT_EQ(ds.fieldByName(u"prepayment").asInteger(), 30);
             EXPECT_EQ(ds.fieldByName(u"deferred_1").asInteger(), 70);
             EXPECT_EQ(ds.fieldByName(u"deferred_moment").asInteger(), 11);
             EXPECT_TRUE(ds.fieldByName(u"deferred_2").isNull());
         }},
        {"delivery terms", [](Tdata_Mod &dm) { dm.GetTermData(3); }, &Tdata_Mod::term_CDS, "term_OP",
         {{QStringLiteral("viIdDelivMethod"), 3}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "id_term"), (QStringList{"19", "20"})); }},
        {"delivery methods: no input", [](Tdata_Mod &dm) { dm.GetDelivMethodData(); }, &Tdata_Mod::GetDelivMethod_CDS,
         "opGetDelivMethod", {},
         [](ClientDataSet &ds) {
             // Names are joined with '|' and searched for fragments, so the check does not depend
             // on full texts or on order. The last fragment includes its trailing space.
             const QString all = columnTexts(ds, "name_deliv_method").join(QLatin1Char('|'));
             for (const char *part : {"поставки", "-", "регистрации", "поступления "})
                 EXPECT_TRUE(all.contains(QString::fromUtf8(part))) << part;
         }},
        {"classifier name", [](Tdata_Mod &dm) { dm.GetNameOkrb(1001, QString()); }, &Tdata_Mod::cdsGetNameOkrb,
         "opGetNameOkrb", {{QStringLiteral("viIdGood"), 1001}, {QStringLiteral("vsFromOff"), QString()}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "name_okrb"), QStringList{"Бензин автомобильный"}); }},
        {"analogue mode", [](Tdata_Mod &dm) { dm.GetNsiSimple("93", "13", "", "1"); }, &Tdata_Mod::cdsGetNsiSimple,
         "opGetNsiSimple",
         {{QStringLiteral("vsIdNsiDict"), QStringLiteral("93")}, {QStringLiteral("vsMainParam"), QStringLiteral("13")},
          {QStringLiteral("vsAddParam"), QString()}, {QStringLiteral("vsIdTypeMarket"), QStringLiteral("1")}},
         [](ClientDataSet &ds) { EXPECT_EQ(columnTexts(ds, "name"), QStringList{"1"}); }},
    };

    // One data module serves all cases and both rounds. The second round therefore runs on
    // datasets the first round already filled and opened.
    auto dm = dataModuleFor(exchange);
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Two rounds per case, each after resetControl(), so lastProviderCall sees only this
        // round's request. A second call that appended to the list would fail the size checks in
        // round two.
        for (int round = 0; round < 2; ++round) {
            exchange.resetControl();
            // A throw fails the assertion and ends the whole test, skipping the remaining cases.
            ASSERT_NO_THROW(c.run(*dm));
            const auto [provider, sent] = lastProviderCall(exchange);
            EXPECT_EQ(provider, QString::fromUtf8(c.provider));
            // Expected size is the inputs plus the trailing vpCursor. This is an ASSERT because
            // the loop below indexes sent[i].
            ASSERT_EQ(sent.size(), c.inputs.size() + 1) << qPrintable(describe(sent));
            for (int i = 0; i < c.inputs.size(); ++i) {
                EXPECT_EQ(sent[i].name, c.inputs[i].first) << qPrintable(describe(sent));
                EXPECT_EQ(sent[i].dir, ParamType::Input);
                // Values are compared through their variantToText form rather than as QVariant
                // objects.
                EXPECT_EQ(variantToText(sent[i].value), variantToText(c.inputs[i].second)) << qPrintable(describe(sent));
            }
            EXPECT_EQ(sent.last().name, QStringLiteral("vpCursor"));
            EXPECT_EQ(sent.last().dir, ParamType::Output);
            ClientDataSet &ds = (*dm).*c.dataset;
            // The dataset's own parameter list, checked after the call. In round two it still
            // holds exactly inputs + 1 entries, so a repeated call did not add a second set.
            EXPECT_EQ(ds.params().count(), c.inputs.size() + 1);
            c.check(ds);
        }
    }
}

// Datasets the callers open with their design-time parameter lists.
TEST(DataModuleQueries, DesignTimeDatasetsOfTheParticipantPanel)
{
    // No request record is needed here, so the shared exchange is used.
    auto dm = dataModuleFor(sharedExchange());
    // The dataset is closed first so the new values take effect on open(). paramByName requires
    // each name to already be in the dataset's design-time list.
    const auto open = [](ClientDataSet &ds, const QList<std::pair<const char16_t *, QVariant>> &values) {
        ds.close();
        for (const auto &[name, value] : values)
            ds.params().paramByName(name).setValue(value);
        ds.open();
    };

    open(dm->firm_name_CDS, {{u"id_firm", 12}, {u"id_trader", 77}});
    ASSERT_EQ(dm->firm_name_CDS.recordCount(), 1);
    EXPECT_EQ(dm->firm_name_CDS.fieldByName(u"fio").asString(), QStringLiteral("Ковалев Андрей Николаевич"));
    EXPECT_EQ(dm->firm_name_CDS.fieldByName(u"reg_number").asString(), QStringLiteral("0000012001"));
    EXPECT_EQ(dm->firm_name_CDS.fieldByName(u"id_firm_type").asInteger(), 1);
    // The same firm 20 seen by its own trader 88 has firm type 2, against type 1 for firm 12.
    open(dm->firm_name_CDS, {{u"id_firm", 20}, {u"id_trader", 88}});
    EXPECT_EQ(dm->firm_name_CDS.fieldByName(u"id_firm_type").asInteger(), 2);
    // Trader 77 belongs to firm 12, so asking for firm 20 must return no record.
    open(dm->firm_name_CDS, {{u"id_firm", 20}, {u"id_trader", 77}});
    EXPECT_TRUE(dm->firm_name_CDS.isEmpty()) << "a trader of another firm";

    const struct {
        const char *reg;
        QStringList kinds;
    } agreements[] = {{"1234567001", {"20", "21"}}, {"2345678001", {"20"}}, {"4567890001", {"21"}}, {"3456789001", {}}};
    for (const auto &a : agreements) {
        SCOPED_TRACE(a.reg);
        open(dm->cdsGetClientToBrokerAgreements, {{u"reg_number", QString::fromUtf8(a.reg)}, {u"id_firm", 20}});
        EXPECT_EQ(columnTexts(dm->cdsGetClientToBrokerAgreements, "id_docum_inventory"), a.kinds);
    }

    const struct {
        int session;
        int stage;
    } stages[] = {{512, 5}, {513, 6}, {516, 4}, {517, 7}};
    // Each session's stage after reopening with only id_session changed. Every row must also carry
    // today's date.
    for (const auto &s : stages) {
        open(dm->confirm_sess_stage_CDS, {{u"id_session", s.session}});
        EXPECT_EQ(dm->confirm_sess_stage_CDS.fieldByName(u"id_session_stage").asInteger(), s.stage) << s.session;
        EXPECT_EQ(dm->confirm_sess_stage_CDS.fieldByName(u"cur_date").asDate(), QDate::currentDate());
    }

    // The view template is opened with a single parameter, "one", set to 0.
    open(dm->cdsUniViewTemplate, {{u"one", 0}});
    ClientDataSet &view = dm->cdsUniViewTemplate;
    ASSERT_TRUE(view.locate(u"name", QStringLiteral("NAME_GOOD")));
    EXPECT_EQ(view.fieldByName(u"NAME_CORRESPOND_FIELD").asString(), QStringLiteral("NAME_GROUP"));
    EXPECT_EQ(view.fieldByName(u"client_grid_number").asInteger(), 2) << "a drop-down filter";
    ASSERT_TRUE(view.locate(u"name", QStringLiteral("ID_GOOD")));
    EXPECT_EQ(view.fieldByName(u"visibility").asInteger(), 0);
    EXPECT_TRUE(view.fieldByName(u"FIELD_WIDTH").isNull());

    // Branches: of a broker's client, and none for a firm the broker does not serve.
    dm->GetFirmBranchData(88, 20, 1234567);
    EXPECT_EQ(columnTexts(dm->firm_branch_CDS, "id_firm_branch"), QStringList{"1234501"});
    dm->GetFirmBranchData(88, 20, 12);
    EXPECT_TRUE(dm->firm_branch_CDS.isEmpty());
}
