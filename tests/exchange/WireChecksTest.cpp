// What the client puts on the wire, read back from the requests the exchange
// recorded: the exchange reads arguments by name, so only these checks notice
// parameters sent in the wrong order or with the wrong type. Also how replies
// that are not SOAP are reported.
#include "BidLoadingSupport.h"

#include "platform/Errors.h"
#include "platform/SoapCodec.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Checks the raw SOAP requests the client sends, as recorded by an exchange started with
// --test-control, against the expected element names, xsi:types and values in order. Each test
// resets the recorder, makes its calls through attempt so that refusals by the exchange do not
// stop it, then reads the recorded bodies back: sentElements parses Ivosk_Loader requests with
// pugixml, and reference queries are decoded with SoapCodec into each provider parameter's name,
// type code and direction. The order of Ivosk_Loader::operations must match the calls made. The
// last test makes the exchange answer with error statuses and expects a TransportError carrying
// each status.
ExchangeProcess &controlledExchange()
{
    // Allocated on first use and never deleted, so every test here shares one process; each test
    // calls resetControl before relying on its records.
    static ExchangeProcess *exchange = new ExchangeProcess({QStringLiteral("--test-control")});
    return *exchange;
}

void attempt(const std::function<void()> &call)
{
    // Only Error and its subclasses are swallowed; any other exception still fails the test.
    try {
        call();
    } catch (const Error &) {
        // The exchange may refuse the values; only the request matters here.
    }
}

// One element of a request as written: name, xsi:type and text (array items
// joined by "|").
struct Sent {
    QString name;
    QString type;
    QString text;
    // Defaulted equality compares all three fields, so vectors of Sent compare element by element.
    bool operator==(const Sent &) const = default;
};

// Lets gtest print a Sent in failure messages as name:type=text.
std::ostream &operator<<(std::ostream &os, const Sent &s)
{
    return os << s.name.toStdString() << ':' << s.type.toStdString() << '=' << s.text.toStdString();
}

// Reads the method element's children straight from the bytes, without the
// client's own codec.
std::vector<Sent> sentElements(const QByteArray &body, QString *method)
{
    pugi::xml_document doc;
    // A body that fails to parse is recorded as a test failure; the walk then finds an empty
    // document and returns no elements.
    EXPECT_TRUE(doc.load_buffer(body.constData(), size_t(body.size())));
    // pugixml matches prefixed names literally, so the body must use the SOAP-ENV prefix; the
    // method is its first child.
    const pugi::xml_node m = doc.document_element().child("SOAP-ENV:Body").first_child();
    *method = QString::fromUtf8(m.name());
    std::vector<Sent> out;
    for (pugi::xml_node p = m.first_child(); p; p = p.next_sibling()) {
        Sent s{QString::fromUtf8(p.name()), QString::fromUtf8(p.attribute("xsi:type").value()), {}};
        // An array's type gets its arrayType appended, giving for example "SOAP-ENC:Array
        // xsd:string[2]", and its items' text is joined with "|".
        if (s.type == QLatin1String("SOAP-ENC:Array")) {
            s.type += QLatin1Char(' ') + QString::fromUtf8(p.attribute("SOAP-ENC:arrayType").value());
            QStringList items;
            for (pugi::xml_node i = p.first_child(); i; i = i.next_sibling())
                items.append(QString::fromUtf8(i.child_value()));
            s.text = items.join(QLatin1Char('|'));
        } else {
            // Scalar text is the element's first text child; an empty element gives an empty
            // string.
            s.text = QString::fromUtf8(p.child_value());
        }
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(LoaderWire, EveryOperationSendsItsParametersInOrderWithTheirTypes)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();
    auto dm = dataModuleFor(ex);
    Ivosk_Loader &loader = dm->GetIvosk_Loader();

    // Every argument distinct, so that two swapped parameters show.
    int rezult = 14;
    QString sRezult = QStringLiteral("s38");
    QString errorMes = QStringLiteral("e48");
    int count = 52;
    QString retStr = QStringLiteral("r53");
    attempt([&] { loader.GetNsiData(11, 12, QStringLiteral("s13"), rezult); });
    rezult = 25;
    attempt([&] { loader.GetNsiData1(21, 22, 23, QStringLiteral("s24"), rezult); });
    attempt([&] {
        // The size 2 matches the two items, so the request carries iGoodSize 2 and a two-item
        // array.
        loader.GetNsiData2(31, 32, 33, 34, QStringLiteral("s35"), 2, {QStringLiteral("a36"), QStringLiteral("b36")}, sRezult);
    });
    attempt([&] {
        loader.WriteLot(41, 42, 2, 44, {QStringLiteral("a45"), QStringLiteral("b45")}, {QStringLiteral("у46")},
                        QStringLiteral("k47"), errorMes);
    });
    attempt([&] { loader.GetViewBidCount(QStringLiteral("p51"), count, retStr); });
    count = 64;
    retStr = QStringLiteral("r65");
    attempt([&] { loader.GetViewBidCountN(QStringLiteral("p61"), QStringLiteral("f62"), count, retStr); });

    const QString i = QStringLiteral("xsd:int"), s = QStringLiteral("xsd:string");
    const QString a2 = QStringLiteral("SOAP-ENC:Array xsd:string[2]"), a1 = QStringLiteral("SOAP-ENC:Array xsd:string[1]");
    const struct {
        const char *op;
        std::vector<Sent> params;
    } expected[] = {
        {"GetNsiData", {{"iFuncType", i, "11"}, {"iStartId", i, "12"}, {"sParam", s, "s13"}, {"iRezult", i, "14"}}},
        {"GetNsiData1",
         {{"iFuncType", i, "21"}, {"iIdTypeMarket", i, "22"}, {"iStartId", i, "23"}, {"sParam", s, "s24"},
          {"iRezult", i, "25"}}},
        {"GetNsiData2",
         {{"iBidType", i, "31"}, {"iFuncType", i, "32"}, {"iIdTypeMarket", i, "33"}, {"iStartId", i, "34"},
          {"sParam", s, "s35"}, {"iGoodSize", i, "2"}, {"DataArr", a2, "a36|b36"}, {"sRezult", s, "s38"}}},
        {"WriteLot",
         {{"iBidType", i, "41"}, {"iIdTypeMarket", i, "42"}, {"iGoodSize", i, "2"}, {"iGoodsNumber", i, "44"},
          {"DataArr", a2, "a45|b45"}, {"usl_post_arr", a1, "у46"}, {"sSessionKey", s, "k47"}, {"ErrorMes", s, "e48"}}},
        {"GetViewBidCount", {{"sParams", s, "p51"}, {"iCount", i, "52"}, {"vsRetStr", s, "r53"}}},
        {"GetViewBidCountN",
         {{"sParams", s, "p61"}, {"sFromOff", s, "f62"}, {"iCount", i, "64"}, {"vsRetStr", s, "r65"}}},
    };

    // Index n pairs declared, sent and expected, so the operations table must list them in the
    // order the calls above are made.
    const std::vector<RpcOperation> &declared = Ivosk_Loader::operations();
    ASSERT_EQ(declared.size(), std::size(expected));
    // Only requests to the Ivosk_Loader service are taken, in the order they arrived.
    const QList<ExchangeProcess::Request> sent = ex.requests(QStringLiteral("Ivosk_Loader"));
    ASSERT_EQ(sent.size(), qsizetype(std::size(expected)));
    for (size_t n = 0; n < std::size(expected); ++n) {
        const QString op = QString::fromLatin1(expected[n].op);
        SCOPED_TRACE(expected[n].op);
        EXPECT_EQ(declared[n].name, op);
        // The SOAPAction header is the namespace, "#", then the operation name.
        EXPECT_EQ(sent[qsizetype(n)].soapAction, Ivosk_Loader::kNamespace + QLatin1Char('#') + op);
        QString method;
        EXPECT_EQ(sentElements(sent[qsizetype(n)].body, &method), expected[n].params);
        // The method element carries the NS1 prefix before the operation name.
        EXPECT_EQ(method, QStringLiteral("NS1:") + op);
        // The operations' table the generic call and the diagnostics tool use agrees.
        ASSERT_EQ(declared[n].params.size(), expected[n].params.size());
        for (size_t k = 0; k < declared[n].params.size(); ++k)
            EXPECT_EQ(declared[n].params[k].name, expected[n].params[k].name);
    }
}

TEST(LoaderWire, ReferenceQueriesSendTheirParameterTypesAndDirections)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();
    auto dm = dataModuleFor(ex);
    // Each of these queries goes out as a SAS_GetRecords request naming a provider; the current
    // and archive sessions queries use the same provider.
    attempt([&] { dm->GetSessionsData(QStringLiteral("OIL")); });
    attempt([&] { dm->GetArchSessionsData(QStringLiteral("OILYES")); });
    attempt([&] { dm->GetGetClientPowerData(2, 3); });
    attempt([&] { dm->GetBidTemplateParams(11, 1); });
    attempt([&] { dm->GetFirmBranchData(2, 3, 4); });
    attempt([&] { dm->GetUslOplMoment(11, QStringLiteral("50"), QStringLiteral("100"), 1); });
    attempt([&] { dm->GetUslOplDelayMoment(11, QStringLiteral("50"), QStringLiteral("100"), 0); });
    attempt([&] { dm->GetUslOplFromDB(5, 0); });
    attempt([&] { dm->GetTermData(1); });
    attempt([&] { dm->GetDelivMethodData(); });
    attempt([&] { dm->GetNameOkrb(5, QString()); });
    attempt([&] { dm->GetNsiSimple(QStringLiteral("93"), QStringLiteral("11"), QString(), QStringLiteral("1")); });

    // name:data type code:direction code (string 1, integer 3, cursor 22; in 1, out 2).
    const struct {
        const char *provider;
        QStringList params;
    } expected[] = {
        {"sessions_OP", {"vFromOff:1:1", "vpCursor:22:2"}},
        {"sessions_OP", {"vFromOff:1:1", "vpCursor:22:2"}},
        {"client_power_OP", {"id_trader:3:1", "id_session:3:1", "vpCursor:22:2"}},
        {"odpUniTemplate", {"id_bid_type:3:1", "id_type_market:3:1", "vpCursor:22:2"}},
        {"firm_branch_OP", {"id_trader:3:1", "id_firm:3:1", "id_firm_client:3:1", "vpCursor:22:2"}},
        {"usl_opl_moment_OP", {"viIdBidType:3:1", "vsPercent:1:1", "vsVolume:1:1", "viIdPrep:3:1", "vpCursor:22:2"}},
        {"usl_opl_moment_OP", {"viIdBidType:3:1", "vsPercent:1:1", "vsVolume:1:1", "viIdPrep:3:1", "vpCursor:22:2"}},
        {"get_usl_opl_db_OP", {"viIdGood:3:1", "vFromOFF:3:1", "vpCursor:22:2"}},
        {"term_OP", {"viIdDelivMethod:3:1", "vpCursor:22:2"}},
        {"opGetDelivMethod", {"vpCursor:22:2"}},
        {"opGetNameOkrb", {"viIdGood:3:1", "vsFromOff:1:1", "vpCursor:22:2"}},
        {"opGetNsiSimple", {"vsIdNsiDict:1:1", "vsMainParam:1:1", "vsAddParam:1:1", "vsIdTypeMarket:1:1", "vpCursor:22:2"}},
    };

    QList<ExchangeProcess::Request> sent;
    for (const ExchangeProcess::Request &r : ex.requests()) {
        // Requests are kept only if their body holds the SAS_GetRecords element name followed by a
        // space, which drops the other traffic.
        if (r.body.contains(":SAS_GetRecords "))
            sent.append(r);
    }
    ASSERT_EQ(sent.size(), qsizetype(std::size(expected)));
    for (size_t n = 0; n < std::size(expected); ++n) {
        SCOPED_TRACE(expected[n].provider);
        const SoapMessage m = SoapCodec::read(sent[qsizetype(n)].body);
        EXPECT_EQ(m.part(u"ProviderName")->toString(), QString::fromLatin1(expected[n].provider));
        QStringList params;
        for (const SoapMember &p : m.part(u"Params")->members()) {
            const auto &f = p.value.members();
            // Each parameter is a four-member record read as name, value, type code and direction;
            // a different count stops the check.
            ASSERT_EQ(f.size(), 4u);
            const int type = f[2].value.toInt();
            // For example the good parameter of get_usl_opl_db_OP reads "viIdGood:3:1".
            params.append(QStringLiteral("%1:%2:%3").arg(f[0].value.toString()).arg(type).arg(f[3].value.toInt()));
            // A value travels with the type its code names.
            if (!f[1].value.isNull()) {
                EXPECT_EQ(f[1].value.typeName(), type == 3 ? QStringLiteral("int") : QStringLiteral("string"))
                    << f[0].value.toString().toStdString();
            }
        }
        EXPECT_EQ(params, expected[n].params);
    }
}

TEST(LoaderWire, ErrorPagesReportTheirStatus)
{
    // An HTML page is no SOAP envelope: whatever the status, the caller hears
    // the status rather than a decompression or parse error.
    ExchangeProcess &ex = controlledExchange();
    // For each status the fault is set afresh after a reset, with a new data module each time.
    for (const int status : {500, 502, 404}) {
        SCOPED_TRACE(status);
        ex.resetControl();
        // Makes the Ivosk_Loader service answer with the given HTTP status instead of a SOAP
        // reply.
        ex.setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("status"), {{QStringLiteral("status"), QString::number(status)}});
        auto dm = dataModuleFor(ex);
        int rezult = 0;
        try {
            dm->GetIvosk_Loader().GetNsiData1(0, 1, 512, QStringLiteral("70"), rezult);
            ADD_FAILURE() << "no error";
        } catch (const TransportError &e) {
            EXPECT_EQ(e.status(), status);
        } catch (const Error &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    // Clears the fault so the shared process answers normally for any test run after this one.
    ex.resetControl();
}
