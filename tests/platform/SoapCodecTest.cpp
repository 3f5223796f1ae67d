#include "platform/Errors.h"
#include "platform/SoapCodec.h"
#include "support/ExchangeProcess.h"

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

SoapMessage readFixture(const char *name)
{
    return SoapCodec::read(test::testData(QStringLiteral("soap/") + QLatin1String(name)));
}

} // namespace

TEST(SoapCodec, RequestRoundTripKeepsOrderTypesAndStructures)
{
    const SoapValue auth = SoapValue::structure(
        QStringLiteral("TAuthorisationData"), QStringLiteral("urn:LoginClasses"),
        {{QStringLiteral("Login"), SoapValue::fromString(QStringLiteral("демо <&>"))},
         {QStringLiteral("Password"), SoapValue::fromString(QStringLiteral("ABC"))}});
    const QByteArray xml = SoapCodec::writeRequest(
        QStringLiteral("urn:LoginIntf-ILogin"), QStringLiteral("LoginByPassword"),
        {{QStringLiteral("AuthorisationData"), auth},
         {QStringLiteral("AuthorizedUserData"), SoapValue::structure(QStringLiteral("TAuthorizedUserData"),
                                                                    QStringLiteral("urn:LoginClasses"), {})},
         {QStringLiteral("n"), SoapValue::fromInt(-7)},
         {QStringLiteral("d"), SoapValue::fromDouble(0.1)},
         {QStringLiteral("b"), SoapValue::fromBool(true)},
         {QStringLiteral("arr"), SoapValue::fromStringList({QStringLiteral("a"), QString(), QStringLiteral("в")})}});

    // Written the way the platform's client writes: prefixes, href, types.
    EXPECT_TRUE(xml.contains("<NS1:LoginByPassword xmlns:NS1=\"urn:LoginIntf-ILogin\">"));
    EXPECT_TRUE(xml.contains("<AuthorisationData href=\"#1\"/>"));
    EXPECT_TRUE(xml.contains("xmlns:NS2=\"urn:LoginClasses\""));
    EXPECT_TRUE(xml.contains("<NS2:TAuthorisationData id=\"1\" xsi:type=\"NS2:TAuthorisationData\">"));
    EXPECT_TRUE(xml.contains("<n xsi:type=\"xsd:int\">-7</n>"));
    EXPECT_TRUE(xml.contains("SOAP-ENC:arrayType=\"xsd:string[3]\""));

    const SoapMessage m = SoapCodec::read(xml);
    EXPECT_EQ(m.methodName, QStringLiteral("LoginByPassword"));
    EXPECT_EQ(m.methodNamespace, QStringLiteral("urn:LoginIntf-ILogin"));
    ASSERT_EQ(m.parts.size(), 6u);
    EXPECT_EQ(m.parts[0].name, QStringLiteral("AuthorisationData"));
    EXPECT_EQ(m.parts[0].value.field(u"login").toString(), QStringLiteral("демо <&>"));
    EXPECT_EQ(m.part(u"N")->toInt(), -7);
    EXPECT_DOUBLE_EQ(m.part(u"d")->toDouble(), 0.1);
    EXPECT_TRUE(m.part(u"b")->toBool());
    EXPECT_EQ(m.part(u"arr")->toStringList(), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("в")}));
}

TEST(SoapCodec, ReadsRepliesInTheServersStyles)
{
    {
        const SoapMessage m = readFixture("nsi_reply_inline.xml");
        EXPECT_EQ(m.methodName, QStringLiteral("GetNsiData1Response"));
        EXPECT_EQ(m.result()->toStringList(),
                  (QStringList{QStringLiteral("Нефтепродукты"), QStringLiteral("101"), QStringLiteral("Масла & смазки"),
                               QStringLiteral("102")}));
        EXPECT_EQ(m.part(u"iRezult")->toInt(), 0);
    }
    {
        // Swapped encoding attribute, no declaration, array by reference.
        const SoapMessage m = readFixture("nsi_reply_multiref.xml");
        EXPECT_EQ(m.result()->toStringList(), (QStringList{QStringLiteral("Дизельное топливо"), QStringLiteral("7001")}));
        EXPECT_EQ(m.part(u"sRezult")->toString(), QStringLiteral("ok"));
    }
    for (const char *name : {"login_reply_multiref.xml", "login_reply_refs_inside.xml"}) {
        SCOPED_TRACE(name);
        const SoapMessage m = readFixture(name);
        ASSERT_EQ(m.parts.size(), 1u); // the referenced node is not a part
        const SoapValue *user = m.result();
        ASSERT_NE(user, nullptr);
        EXPECT_FALSE(user->field(u"SessionKey").toString().isEmpty());
        EXPECT_GT(user->field(u"IDTrader").toInt(), 0);
        EXPECT_TRUE(user->field(u"IDLanguage").isNull());
    }
    {
        // A procedure: no result, var parameters by name.
        const SoapMessage m = readFixture("procedure_reply_no_return.xml");
        EXPECT_EQ(m.result(), nullptr);
        EXPECT_EQ(m.part(u"vsRetStr")->toString(), QStringLiteral("Заявок не найдено"));
    }
    {
        // Other prefixes; the result named in another case among several parts.
        const SoapMessage m = readFixture("discovery_reply_Result_case.xml");
        ASSERT_NE(m.result(), nullptr);
        EXPECT_EQ(m.result()->toInt(), 0);
        EXPECT_EQ(m.part(u"iErrCode")->toInt(), 2);
    }
}

TEST(SoapCodec, FaultsRaiseWithTheFaultString)
{
    try {
        readFixture("fault_with_detail.xml");
        FAIL() << "no fault raised";
    } catch (const SoapFault &f) {
        EXPECT_EQ(f.message(), QStringLiteral("Неверное имя пользователя или пароль"));
        EXPECT_EQ(f.faultCode(), QStringLiteral("SOAP-ENV:Server"));
        EXPECT_EQ(f.detail(), QStringLiteral("ELoginException"));
    }
    const QByteArray written = SoapCodec::writeFault(QStringLiteral("SOAP-ENV:Client"), QStringLiteral("Ошибка"));
    EXPECT_THROW(SoapCodec::read(written), SoapFault);
}

TEST(SoapCodec, WriterVariantsReadBackAlike)
{
    const std::vector<SoapParam> parts = {
        {QStringLiteral("return"), SoapValue::fromStringList({QStringLiteral("x"), QStringLiteral("1")})},
        {QStringLiteral("rec"), SoapValue::structure(QStringLiteral("TRec"), QStringLiteral("urn:U"),
                                                     {{QStringLiteral("inner"), SoapValue::structure(QStringLiteral("TInner"), QStringLiteral("urn:U"),
                                                                                                    {{QStringLiteral("v"), SoapValue::fromInt(3)}})}})},
    };
    for (int variant = 0; variant < 8; ++variant) {
        SoapReplyStyle style;
        style.xmlDeclaration = variant & 1;
        style.swappedEncodingAttribute = variant & 2;
        style.referencesInsideMethod = variant & 4;
        style.multiRefArrays = variant & 4;
        SCOPED_TRACE(variant);
        const SoapMessage m = SoapCodec::read(SoapCodec::writeResponse(QStringLiteral("urn:I"), QStringLiteral("Op"), parts, style));
        EXPECT_EQ(m.methodName, QStringLiteral("OpResponse"));
        EXPECT_EQ(m.result()->toStringList(), (QStringList{QStringLiteral("x"), QStringLiteral("1")}));
        EXPECT_EQ(m.part(u"rec")->field(u"inner").field(u"v").toInt(), 3);
    }
}

TEST(SoapCodec, BadInputRaisesParseErrors)
{
    const QByteArray good = test::testData(QStringLiteral("soap/nsi_reply_inline.xml"));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not xml", QByteArray("HTTP/1.1 200 OK garbage")},
        {"truncated", good.left(good.size() / 2)},
        {"no body", QByteArray("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"/>")},
        {"not an envelope", QByteArray("<?xml version=\"1.0\"?><html><body/></html>")},
        {"unknown href", QByteArray("<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><m:R xmlns:m=\"u\"><return href=\"#9\"/></m:R></E:Body></E:Envelope>")},
        {"cyclic href", QByteArray("<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><m:R xmlns:m=\"u\"><return href=\"#1\"/></m:R><T id=\"1\"><self href=\"#1\"/></T></E:Body></E:Envelope>")},
        {"deep nesting", QByteArray("<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><m:R xmlns:m=\"u\">")
                             + QByteArray(5000, 'x').replace("x", "<a>") + QByteArray("</m:R></E:Body></E:Envelope>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(SoapCodec::read(c.bytes), SoapParseError);
    }
    // Values that do not read as the type asked for.
    EXPECT_THROW(SoapValue::fromString(QStringLiteral("12a")).toInt(), SoapParseError);
    EXPECT_THROW(SoapValue::fromString(QStringLiteral("99999999999")).toInt(), SoapParseError);
    EXPECT_THROW(SoapValue::fromString(QStringLiteral("maybe")).toBool(), SoapParseError);
}
