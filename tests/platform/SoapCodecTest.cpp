#include "platform/AnsiCodePage.h"
#include "platform/Errors.h"
#include "platform/SoapCodec.h"
#include "platform/XmlDocument.h"
#include "support/ExchangeProcess.h"

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

SoapMessage readFixture(const char *name)
{
    return SoapCodec::read(test::testData(QStringLiteral("soap/") + QLatin1String(name)));
}

// A reply envelope around the given method-element content and Body-level nodes.
QByteArray envelope(const QByteArray &parts, const QByteArray &references = {})
{
    return "<?xml version=\"1.0\"?><E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><E:Body><m:R xmlns:m=\"u\">"
        + parts + "</m:R>" + references + "</E:Body></E:Envelope>";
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
        {"document type", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE E [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>")
                              + envelope("<return>&b;</return>")},
        {"references nested too deeply", [] {
             QByteArray refs;
             for (int i = 1; i <= 300; ++i)
                 refs += "<T id=\"" + QByteArray::number(i) + "\"><n href=\"#" + QByteArray::number(i + 1) + "\"/></T>";
             return envelope("<return href=\"#1\"/>", refs + "<T id=\"301\">1</T>");
         }()},
        {"more elements than the text can hold", envelope("<return>" + QByteArray(2'000'000, 'x').replace("x", "<a/>") + "</return>")},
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

TEST(SoapCodec, TextsReadAsWritten)
{
    const struct {
        const char *name;
        QByteArray xml;
        QString text;
    } cases[] = {
        {"entities and character references", "a &lt;&amp;&gt; &quot;&apos; &#1076;&#x434;", QStringLiteral("a <&> \"' дд")},
        {"CDATA among text", "x<![CDATA[<b>&amp;]]>y", QStringLiteral("x<b>&amp;y")},
        {"line ends normalised", "1\r\n2\r3", QStringLiteral("1\n2\n3")},
        {"blanks only", "  ", QStringLiteral("  ")},
        {"UTF-8", "Дизельное топливо", QStringLiteral("Дизельное топливо")},
        {"three- and four-byte sequences", "€ 😀 ok", QStringLiteral("€ 😀 ok")},
        {"bytes that are not UTF-8 replaced", "a\xff\xc3(b", QString::fromUtf8("a\xff\xc3(b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray xml = envelope("<return xsi:type=\"xsd:string\">" + c.xml + "</return><arr xsi:type=\"SOAP-ENC:Array\"><item>"
                                        + c.xml + "</item><item/></arr>");
        const SoapMessage m = SoapCodec::read(xml);
        EXPECT_EQ(m.part(u"return")->toString(), c.text);
        EXPECT_EQ(m.part(u"arr")->toStringList(), (QStringList{c.text, QString()}));
    }
}

TEST(SoapCodec, Base64MayBeBrokenIntoLines)
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i * 7));
    const QByteArray plain = bytes.toBase64();
    QByteArray lines; // 76 characters and CR LF, as many servers write it
    for (qsizetype i = 0; i < plain.size(); i += 76)
        lines += plain.mid(i, 76) + "\r\n";
    const QByteArray spaced = " " + plain.left(10) + " \t\n " + plain.mid(10) + "\n";
    for (const QByteArray &text : {plain, lines, spaced}) {
        SCOPED_TRACE(text.left(20).constData());
        const SoapMessage m = SoapCodec::read(envelope("<b xsi:type=\"xsd:base64Binary\">" + text + "</b><s xsi:type=\"xsd:string\">"
                                                       + text + "</s><arr xsi:type=\"SOAP-ENC:Array\"><item>" + text
                                                       + "</item></arr>"));
        EXPECT_EQ(m.part(u"b")->toBytes(), bytes);
        EXPECT_EQ(m.part(u"s")->toBytes(), bytes); // a string read as bytes, as data packets are
        EXPECT_EQ(m.part(u"arr")->members().at(0).value.toBytes(), bytes);
        EXPECT_EQ(SoapValue::fromString(QString::fromLatin1(text)).toBytes(), bytes);
    }
    EXPECT_THROW(SoapCodec::read(envelope("<b xsi:type=\"xsd:base64Binary\">QU*J</b>")), SoapParseError);
    EXPECT_THROW(SoapValue::fromString(QStringLiteral("QU J*")).toBytes(), SoapParseError);
}

TEST(SoapCodec, ValuesReferencedManyTimesAreReadOnce)
{
    // Node i holds two hrefs to node i+1: 2^60 paths, 60 nodes.
    const int levels = 60;
    QByteArray refs;
    for (int i = 1; i < levels; ++i) {
        const QByteArray next = QByteArray::number(i + 1);
        refs += "<T id=\"" + QByteArray::number(i) + "\" xsi:type=\"m:T\"><l href=\"#" + next + "\"/><r href=\"#" + next + "\"/></T>";
    }
    refs += "<v id=\"" + QByteArray::number(levels) + "\" xsi:type=\"xsd:int\">42</v>";
    const SoapMessage m = SoapCodec::read(envelope("<return href=\"#1\"/>", refs));
    const SoapValue *v = m.result();
    for (int i = 1; i < levels; ++i) {
        ASSERT_EQ(v->memberCount(), 2u);
        v = &v->members()[i % 2].value;
    }
    EXPECT_EQ(v->toInt(), 42);
    // The exchange reads requests with the same reader.
    EXPECT_THROW(SoapCodec::read(envelope("<return href=\"#1\"/>", refs.replace("#60", "#1"))), SoapParseError);
}

TEST(SoapCodec, ReadingLeavesTheCallersBytesAndValuesOutliveTheMessage)
{
    const QByteArray xml = envelope("<return xsi:type=\"SOAP-ENC:Array\"><item>a &amp; b</item><item>в</item></return>");
    const QByteArray before(xml.constData(), xml.size());
    SoapValue kept;
    {
        const SoapMessage m = SoapCodec::read(xml);
        kept = *m.result();
    }
    EXPECT_EQ(xml, before); // the parser works on its own copy when the bytes are shared
    EXPECT_EQ(kept.toStringList(), (QStringList{QStringLiteral("a & b"), QStringLiteral("в")}));
    SoapValue edited = kept;
    edited.members().push_back({QStringLiteral("item"), SoapValue::fromString(QStringLiteral("c"))});
    EXPECT_EQ(edited.toStringList().size(), 3);
    EXPECT_EQ(kept.toStringList().size(), 2);

    // A moved buffer is taken over.
    QByteArray owned = xml;
    owned.detach();
    EXPECT_EQ(SoapCodec::read(std::move(owned)).result()->toStringList().size(), 2);
}

TEST(SoapCodec, DeclaredCodePageIsConverted)
{
    const struct {
        const char *encoding;
        QByteArray bytes;
    } cases[] = {
        {"windows-1251", toAnsi(QStringLiteral("Нефть"))},
        {"koi8-r", "\xEE\xC5\xC6\xD4\xD8"},
    };
    for (const auto &c : cases) {
        QByteArray xml = envelope("<return xsi:type=\"xsd:string\">@</return>")
                             .replace("<?xml version=\"1.0\"?>",
                                      "<?xml version=\"1.0\" encoding=\"" + QByteArray(c.encoding) + "\"?>");
        xml.replace("@", c.bytes);
        EXPECT_EQ(SoapCodec::read(xml).result()->toString(), QStringLiteral("Нефть")) << c.encoding;
    }
}


namespace {

// A string array of `count` items of the given XML, with the arrayType
// attribute that lets long ones be read without a node an item.
QByteArray arrayOf(const QByteArray &item, int count, const QByteArray &attribute = "SOAP-ENC:arrayType")
{
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += item;
    return envelope("<return xsi:type=\"SOAP-ENC:Array\" " + attribute + "=\"xsd:string[" + QByteArray::number(count)
                    + "]\">" + items + "</return><s xsi:type=\"xsd:string\">after</s>");
}

// What a reader hands out of an array, every way it can be asked.
struct ArrayRead {
    QStringList list;
    QStringList each;
    QStringList members; // name, then the text or "(nil)"
    size_t count = 0;
};

ArrayRead readArray(const QByteArray &xml)
{
    ArrayRead r;
    const SoapMessage m = SoapCodec::read(xml);
    EXPECT_EQ(m.part(u"s")->toString(), QStringLiteral("after"));
    const SoapValue &v = *m.part(u"return");
    r.count = v.memberCount();
    r.list = v.toStringList();
    v.forEachText([&r](const QString &t) { r.each.append(t); });
    for (const SoapMember &member : v.members())
        r.members.append(member.name + QLatin1Char('=') + (member.value.isNull() ? QStringLiteral("(nil)") : member.value.toString()));
    return r;
}

// Whether the array's items were read without tree nodes.
bool takenOutOfTree(const QByteArray &xml)
{
    const XmlDocument doc(xml, "reply", true);
    const pugi::xml_node array = doc.root().first_child().first_child().first_child();
    return doc.items(array) != nullptr;
}

} // namespace

TEST(SoapCodec, LongStringArraysReadAsShortOnes)
{
    // Long arrays of plain items are read without the tree; whatever they
    // hold, they must read exactly as a short array of the same items does.
    const struct {
        const char *name;
        QByteArray item;
        QString text; // of each item, when it is a plain text
        bool taken;   // read without the tree when the array is long
    } cases[] = {
        {"plain", "<item>Дизельное топливо ЕВРО-5</item>", QStringLiteral("Дизельное топливо ЕВРО-5"), true},
        {"ASCII longer than a vector", "<item>0123456789abcdefghijklmnopqrstuvwxyz</item>", QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz"), true},
        {"entities and character references", "<item>a &lt;&amp;&gt; &quot;&apos; &#1076;&#x434;&#x1F600;</item>",
         QStringLiteral("a <&> \"' дд😀"), true},
        {"line ends normalised", "<item>1\r\n2\r3</item>", QStringLiteral("1\n2\n3"), true},
        {"blanks only", "<item>  </item>", QStringLiteral("  "), true},
        {"empty", "<item></item>", QString(), true},
        {"empty element", "<item/>", QString(), true},
        {"blanks between items", "\n  <item>x</item>\r\n", QStringLiteral("x"), true},
        {"end tag with blanks", "<item>x</item  >", QStringLiteral("x"), true},
        {"three- and four-byte sequences", "<item>€ 😀 ok</item>", QStringLiteral("€ 😀 ok"), true},
        {"bytes that are not UTF-8 replaced", "<item>a\xff\xc3(b</item>", QString::fromUtf8("a\xff\xc3(b"), true},
        {"a greater-than sign", "<item>a > b</item>", QStringLiteral("a > b"), true},
        // Left to the tree: each reads as the parser reads it.
        {"typed items", "<item xsi:type=\"xsd:string\">t</item>", QStringLiteral("t"), false},
        {"CDATA", "<item><![CDATA[<b>]]></item>", QStringLiteral("<b>"), false},
        {"a comment between items", "<item>c</item><!-- note -->", QStringLiteral("c"), false},
        {"an unknown entity", "<item>&nbsp;</item>", QStringLiteral("&nbsp;"), false},
        {"a reference to code point zero", "<item>a&#0;b</item>", QString(), false},
        {"a reference past Unicode", "<item>&#x110000;</item>", QString(), false},
        {"nil items", "<item xsi:nil=\"true\"/>", QString(), false},
        {"text between items", "<item>a</item>stray", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ArrayRead shortArray = readArray(arrayOf(c.item, 3));
        const ArrayRead longArray = readArray(arrayOf(c.item, 40));
        EXPECT_FALSE(takenOutOfTree(arrayOf(c.item, 3)));
        EXPECT_EQ(takenOutOfTree(arrayOf(c.item, 40)), c.taken);
        ASSERT_EQ(shortArray.count, 3u);
        ASSERT_EQ(longArray.count, 40u);
        for (qsizetype i = 0; i < 40; ++i) {
            EXPECT_EQ(longArray.list.at(i), shortArray.list.at(i % 3));
            EXPECT_EQ(longArray.list.at(i).isNull(), shortArray.list.at(i % 3).isNull());
            EXPECT_EQ(longArray.each.at(i), shortArray.each.at(i % 3));
            EXPECT_EQ(longArray.members.at(i), shortArray.members.at(i % 3));
        }
        if (!c.text.isNull() || c.item.contains("/>") || c.item.contains("></")) {
            EXPECT_EQ(longArray.list.at(0), c.text);
        }
    }
    // Items of other names, and arrays written without arrayType.
    for (const QByteArray &xml : {arrayOf("<item>x</item><other>y</other>", 20), arrayOf("<item>x</item>", 40, "SOAP-ENC:arrayTypo")}) {
        const ArrayRead r = readArray(xml);
        EXPECT_EQ(r.list.size(), qsizetype(r.count));
        EXPECT_EQ(r.list.at(0), QStringLiteral("x"));
    }
}

TEST(SoapCodec, LongArraysKeepTheReadersRefusals)
{
    // A long array inside `levels` elements: its items lie at depth levels + 3.
    const auto wrapped = [](int levels) {
        QByteArray open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<a>";
            close.prepend("</a>");
        }
        return QByteArray(arrayOf("<item>x</item>", 40)).replace("<return ", open + "<return ").replace("</return>", "</return>" + close);
    };
    EXPECT_NO_THROW(SoapCodec::read(wrapped(197))); // items at the limit itself
    const QByteArray items = arrayOf("<item>x</item>", 40);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"an item's end tag misspelt", arrayOf("<item>x</item>", 39) .replace("</return>", "<item>x</itme></return>")},
        {"the array's end tag misspelt", QByteArray(items).replace("</return>", "</retrun>")},
        {"truncated inside the items", items.left(items.indexOf("</return>") - 20)},
        {"a NUL in an item", arrayOf(QByteArray("<item>a\0b</item>", 16), 40)},
        {"a stray less-than sign", arrayOf("<item>a < b</item>", 40)},
        {"malformed after the items", QByteArray(items).replace("<s xsi:type", "<s bad xsi:type")},
        {"items below the depth limit", wrapped(198)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(SoapCodec::read(c.bytes), SoapParseError);
    }
    // Where the text is malformed is told in the text received, items counted.
    const QByteArray bad = QByteArray(items).replace("<s xsi:type", "<s bad xsi:type");
    QString taken, treeRead;
    try {
        SoapCodec::read(bad);
    } catch (const SoapParseError &e) {
        taken = e.message();
    }
    try {
        SoapCodec::read(QByteArray(bad).replace("arrayType", "arrayTypo"));
    } catch (const SoapParseError &e) {
        treeRead = e.message();
    }
    EXPECT_FALSE(taken.isEmpty());
    EXPECT_EQ(taken, treeRead);
}

TEST(SoapCodec, StringsOfALongListAreIndependent)
{
    QByteArray items;
    for (int i = 0; i < 3000; ++i)
        items += "<item>Поставка " + QByteArray::number(i) + "</item>";
    QStringList list;
    {
        const SoapMessage m = SoapCodec::read(envelope("<return SOAP-ENC:arrayType=\"xsd:string[3000]\">" + items + "</return>"));
        list = m.result()->toStringList();
    }
    ASSERT_EQ(list.size(), 3000);
    // A change to one string leaves its neighbours, cut from the same block, alone.
    list[10].append(QStringLiteral(" и ещё немного текста"));
    list[11].replace(0, 1, QLatin1Char('X'));
    EXPECT_EQ(list[10], QStringLiteral("Поставка 10 и ещё немного текста"));
    EXPECT_EQ(list[11], QStringLiteral("Xоставка 11"));
    EXPECT_EQ(list[12], QStringLiteral("Поставка 12"));
    EXPECT_EQ(list[9], QStringLiteral("Поставка 9"));
    // One string kept alone stays whole and terminated; it may grow in place.
    QString last = list.takeLast();
    list.clear();
    EXPECT_EQ(last, QStringLiteral("Поставка 2999"));
    EXPECT_EQ(last.utf16()[last.size()], u'\0');
    last.append(QString(20000, QLatin1Char('z')));
    EXPECT_EQ(last.size(), 13 + 20000);
    EXPECT_TRUE(last.startsWith(QStringLiteral("Поставка 2999z")));
}

TEST(SoapCodec, DamagedRepliesRaiseAndNeverCrash)
{
    // Every truncation and a damaging byte at every position of a reply with
    // references: each either reads or raises a parse error or a fault.
    // The same for a long array, read without the tree while it is whole.
    const auto readAll = [](const QByteArray &bytes) {
        try {
            const SoapMessage m = SoapCodec::read(bytes);
            for (const SoapParam &p : m.parts) {
                if (p.value.isArray() || p.value.isStruct())
                    (void)p.value.toStringList();
                for (const SoapMember &f : p.value.members())
                    (void)f.value.lexical();
            }
        } catch (const SoapParseError &) {
        } catch (const SoapFault &) {
        }
    };
    for (const QByteArray &good : {test::testData(QStringLiteral("soap/login_reply_multiref.xml")),
                                   arrayOf("<item>a&amp;&#x434;\r\n</item><item/>", 20)}) {
        for (qsizetype n = 0; n < good.size(); ++n) {
            readAll(good.left(n));
            for (const char c : {'<', '"', '#', '&', '/', '\0'}) {
                QByteArray damaged = good;
                damaged[n] = c;
                readAll(damaged);
            }
        }
    }
    SUCCEED();
}

TEST(SoapCodec, TextsConvertAsQtConvertsThem)
{
    // Runs of every length around the widths converted at once, with what
    // may follow them: ASCII, three- and four-byte sequences, broken ones.
    const QByteArray runs[] = {"Дизельное топливо", "абвгдежзийклмнопрстуфхцчшщъыьэюя", "0123456789abcdef", "ÀÉÎõü"};
    const QByteArray tails[] = {"", "x", "€", "😀", "\xd0", "\xd0x", "\xc0\x80", "\xc1\xbf", "\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
    xml::StringPool pool;
    for (const QByteArray &run : runs) {
        for (qsizetype n = 0; n <= run.size(); ++n) {
            for (const QByteArray &tail : tails) {
                for (const QByteArray &text : {run.left(n) + tail, tail + run.left(n), run.left(n) + tail + run}) {
                    SCOPED_TRACE(text.toHex().constData());
                    const std::string_view view(text.constData(), size_t(text.size()));
                    EXPECT_EQ(pool.make(view), QString::fromUtf8(text));
                    EXPECT_EQ(xml::toQString(view), QString::fromUtf8(text));
                }
            }
        }
    }
}

TEST(SoapCodec, LargeRepliesReuseBuffersOnlyOnceLetGo)
{
    // Long replies are written into buffers kept from earlier ones: a reply
    // still held must never be written over, and each reads back as written.
    const auto list = [](char tag) {
        QStringList items;
        for (int i = 0; i < 60000; ++i)
            items.append(QStringLiteral("Позиция %1 %2").arg(i).arg(QLatin1Char(tag)));
        return items;
    };
    const auto reply = [](const QStringList &items) {
        return SoapCodec::writeResponse(QStringLiteral("urn:t"), QStringLiteral("M"),
                                        {{QStringLiteral("return"), SoapValue::fromStringList(items)}});
    };
    const QStringList a = list('a'), b = list('b'), c = list('c');
    QByteArray first = reply(a);
    ASSERT_GT(first.size(), 1024 * 1024);
    const QByteArray firstCopy(first.constData(), first.size());
    const char *const firstAt = first.constData();
    const QByteArray second = reply(b);
    EXPECT_NE(second.constData(), firstAt);
    EXPECT_EQ(first, firstCopy);
    first = QByteArray(); // let go: its buffer may serve the next reply
    const QByteArray third = reply(c);
    EXPECT_EQ(third.constData(), firstAt);
    EXPECT_EQ(SoapCodec::read(second).result()->toStringList(), b);
    EXPECT_EQ(SoapCodec::read(third).result()->toStringList(), c);
    // A holder that writes into a kept reply gets a copy of its own.
    QByteArray edited = third;
    edited[0] = ' ';
    EXPECT_NE(edited.constData(), third.constData());
    EXPECT_EQ(third.at(0), '<');
}
