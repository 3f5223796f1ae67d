// Splitting of the discovery service's answer, the address lists of TRovian
// and the connection dialog's rules.
#include "discovery/HttpErrorText.h"
#include "discovery/Rovian.h"
#include "discovery/RovianDialogRules.h"

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

QString show(const QStringList &l)
{
    QStringList quoted;
    for (const QString &s : l)
        quoted << QLatin1Char('<') + s + QLatin1Char('>');
    return quoted.join(QLatin1Char(','));
}

} // namespace

TEST(DiscoveryText, AnswerLinesDoubleCrLfAndIgnoreTheFinalTerminator)
{
    const struct {
        const char16_t *text;
        QStringList lines;
    } cases[] = {
        {u"", {}},
        {u"one", {QStringLiteral("one")}},
        {u"one\n", {QStringLiteral("one")}},
        {u"one\ntwo", {QStringLiteral("one"), QStringLiteral("two")}},
        {u"one\n\ntwo", {QStringLiteral("one"), QString(), QStringLiteral("two")}},
        // Lines already ending in CR LF get an empty line after every real one.
        {u"one\r\ntwo", {QStringLiteral("one"), QString(), QStringLiteral("two")}},
        {u"one\r\ntwo\r\n", {QStringLiteral("one"), QString(), QStringLiteral("two"), QString()}},
        // A lone CR ends a line too.
        {u"one\rtwo", {QStringLiteral("one"), QStringLiteral("two")}},
        {u"\n", {QString()}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(answerLines(text), c.lines) << qPrintable(show(answerLines(text))) << " for " << qPrintable(text.toUtf8().toPercentEncoding());
    }
}

TEST(DiscoveryText, SelectedEntryTakesItsTabSeparatedAddresses)
{
    const QStringList menu = {QStringLiteral("A"), QStringLiteral("B")};
    const QString paths = QStringLiteral("a\tb\tc\td\nsingle");
    RovianEntry e = selectRovianEntry(menu, paths, 0);
    EXPECT_EQ(e.MenuCaption, QStringLiteral("A"));
    EXPECT_EQ(e.Paths, (QStringList{"a", "b", "c", "d"}));
    e = selectRovianEntry(menu, paths, 1);
    EXPECT_EQ(e.MenuCaption, QStringLiteral("B"));
    EXPECT_EQ(e.Paths, QStringList{"single"});

    // With CR LF line ends the address lines take the same doubled numbering.
    const QStringList doubled = answerLines(QStringLiteral("A\r\nB"));
    ASSERT_EQ(doubled.size(), 3);
    e = selectRovianEntry(doubled, QStringLiteral("a1\ta2\r\nb1\tb2"), 2);
    EXPECT_EQ(e.MenuCaption, QStringLiteral("B"));
    EXPECT_EQ(e.Paths, (QStringList{"b1", "b2"}));
    // The empty entry between has an empty address line.
    EXPECT_THROW(selectRovianEntry(doubled, QStringLiteral("a1\ta2\r\nb1\tb2"), 1), ListIndexError);

    // No line for the entry, or an empty one: the list-index error.
    EXPECT_THROW(selectRovianEntry(menu, QStringLiteral("a\tb"), 1), ListIndexError);
    EXPECT_THROW(selectRovianEntry(menu, QString(), 0), ListIndexError);
    EXPECT_THROW(selectRovianEntry(menu, QStringLiteral("\nb"), 0), ListIndexError);
}

TEST(DiscoveryText, RovianAddressListByType)
{
    TRovian r;
    EXPECT_EQ(r.RovianURLType(), TRovianURLType::plDefault);
    EXPECT_EQ(textToLines(r.rovianURLText()), TRovian::defaultRovianURL());
    EXPECT_EQ(TRovian::defaultRovianURL().size(), 3);

    r.setRovianURLType(TRovianURLType::plLocal);
    EXPECT_EQ(textToLines(r.rovianURLText()), TRovian::localRovianURL());

    r.setRovianURLType(TRovianURLType::plCustom);
    r.setRovianURL({QStringLiteral("http://127.0.0.1:1/scripts/RovianSrv.dll"), QString(),
                    QStringLiteral("http://127.0.0.1:2/scripts/RovianSrv.dll")});
    EXPECT_EQ(r.rovianURLText(), QStringLiteral("http://127.0.0.1:1/scripts/RovianSrv.dll\r\n\r\n"
                                                "http://127.0.0.1:2/scripts/RovianSrv.dll\r\n"));
    // An empty custom list falls back to the default list.
    r.setRovianURL({});
    EXPECT_EQ(textToLines(r.rovianURLText()), TRovian::defaultRovianURL());

    for (const QStringList &list : {TRovian::defaultRovianURL(), TRovian::localRovianURL(), TRovian::dataModuleRovianURL()}) {
        for (const QString &url : list)
            EXPECT_TRUE(url.endsWith(QLatin1String("/scripts/RovianSrv.dll"))) << qPrintable(url);
    }
}

TEST(DiscoveryText, RovianDefaultsAndAbout)
{
    TRovian r;
    EXPECT_EQ(r.ConnectionDelay(), 3);
    EXPECT_TRUE(r.AllowSetProxy());
    EXPECT_EQ(r.Language(), TRovianLanguage::plRussian);
    EXPECT_FALSE(r.About().isEmpty());
    r.setAbout(QStringLiteral("something else"));
    EXPECT_EQ(r.About(), TRovian::kAbout);

    // Without windows installed Execute says so instead of hanging.
    setRovianUi(nullptr);
    EXPECT_THROW(r.Execute(), Error);
}

TEST(DiscoveryText, HttpErrorTextVariants)
{
    using V = HttpErrorVariant;
    const struct {
        int status;
        const char *message;
        V variant;
        QString text;
    } cases[] = {
        {400, "", V::Discovery, QStringLiteral("Плохой запрос")},
        {400, "", V::Update, QStringLiteral("Некорректный запрос")},
        {401, "", V::Login, QStringLiteral("Не авторизован")},
        {403, "", V::Discovery, QStringLiteral("Запрещено")},
        {404, "", V::Update, QStringLiteral("Ресурс не найден")},
        {407, "", V::Discovery, QStringLiteral("Необходима авторизация прокси")},
        {408, "", V::Login, QStringLiteral("Время ожидания истекло")},
        {500, "", V::Discovery, QStringLiteral("Внутренняя ошибка сервера")},
        {502, "", V::Login, QStringLiteral("Плохой шлюз")},
        {502, "", V::Update, QStringLiteral("Некорректный шлюз")},
        {503, "", V::Update, QStringLiteral("Сервис недоступен")},
        {0, "A connection with the server could not be established", V::Login,
         QStringLiteral("Невозможно установить соединение с сервером")},
        {0, "Error: A CONNECTION WITH THE SERVER COULD NOT BE ESTABLISHED.", V::Update,
         QStringLiteral("Невозможно установить соединение с сервером")},
        {0, "The connection with the server was reset", V::Discovery,
         QStringLiteral("Соединение с сервером было сброшено")},
        // Only path discovery knows the reset wording.
        {0, "The connection with the server was reset", V::Login,
         QStringLiteral("The connection with the server was reset")},
        {0, "The connection with the server was reset", V::Update,
         QStringLiteral("The connection with the server was reset")},
        {418, "I'm a teapot", V::Discovery, QStringLiteral("I'm a teapot")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HttpErrorText(c.status, QString::fromLatin1(c.message), c.variant), c.text)
            << c.status << " " << c.message << " variant " << int(c.variant);
}

TEST(DiscoveryText, RecommendationByErrorCode)
{
    using namespace rovian;
    const QString url = QStringLiteral("http://host/scripts/RovianSrv.dll");
    const QString mail = QStringLiteral("mailto:help@example.org");
    const QString support = QStringLiteral("* Свяжитесь со службой технической поддержки. (mailto:help@example.org)");
    for (int code : {400, 403, 404, 500, -1})
        EXPECT_EQ(recommendation(code, true, url, mail), QStringList{support}) << code;
    EXPECT_EQ(recommendation(407, true, url, mail), QStringList{QStringLiteral("* Проверьте настройки прокси-сервера")});
    EXPECT_EQ(recommendation(503, true, url, mail),
              QStringList{QStringLiteral("* Повторите попытку через несколько минут")});
    for (int code : {0, 401, 408, 502, 418}) {
        const QStringList lines = recommendation(code, true, url, mail);
        ASSERT_EQ(lines.size(), 4) << code;
        EXPECT_EQ(lines.at(0), QStringLiteral("* Проверьте Ваше соединение с Интернет"));
        EXPECT_EQ(lines.at(2), QStringLiteral("* Проверьте из браузера доступность адреса ") + url);
        EXPECT_TRUE(lines.at(3).contains(QStringLiteral("с адресом ") + url + QStringLiteral(" (обратитесь")));
        EXPECT_FALSE(lines.join(QString()).contains(QLatin1Char('%')));
    }
    for (int code : {-1, 0, 407, 503})
        EXPECT_EQ(recommendation(code, false, url, mail),
                  QStringList{QStringLiteral("* Свяжитесь со службой технической поддержки.")});
}

TEST(DiscoveryText, MailtoMessage)
{
    using namespace rovian;
    MailContext c;
    c.errorMessage = QStringLiteral("(404) Ресурс не найден");
    c.time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    c.appName = QStringLiteral("tramelo");
    c.caption = QStringLiteral("Удаленный загрузчик заявок ");
    c.softwareID = QStringLiteral("{ID}");
    c.urls = {QStringLiteral("http://a/x"), QStringLiteral("http://b/y")};
    EXPECT_EQ(mailtoWithMessage(QStringLiteral("mailto:s@x.org"), c),
              QStringLiteral("mailto:s@x.org?subject=Rovian%20Error&Body=Error%20message:%20(404)%20Ресурс%20не%20найден"
                             "%0D%0ATime%20=%2005.03.2024%2014:07:09%0D%0AApplication%20=%20tramelo%0D%0A"
                             "Title%20=%20Удаленный%20загрузчик%20заявок%20%0D%0AID%20=%20{ID}%0D%0A"
                             "URL[0]%20=%20http://a/x%0D%0AURL[1]%20=%20http://b/y%0D%0A"));
    c.menuID = QStringLiteral("TRAINING");
    EXPECT_TRUE(mailtoWithMessage(QStringLiteral("mailto:s@x.org"), c).contains(QStringLiteral("ID%20=%20{ID}%20:%20TRAINING%0D%0A")));
    // A message from the service cannot add headers or end the body.
    c.errorMessage = QStringLiteral("bad&cc=x@y.org#frag");
    const QString link = mailtoWithMessage(QStringLiteral("mailto:s@x.org"), c);
    EXPECT_TRUE(link.contains(QStringLiteral("bad%26cc=x@y.org%23frag")));
    EXPECT_EQ(link.count(QLatin1Char('&')), 1);

    EXPECT_TRUE(isMailtoLink(QStringLiteral("MailTo:x@y")));
    EXPECT_FALSE(isMailtoLink(QStringLiteral("http://mailto:x")));
}

TEST(DiscoveryText, DialogGeometryAndStateRules)
{
    using namespace rovian;
    EXPECT_EQ(delayIntervalMs(3, true), 3000);
    EXPECT_EQ(delayIntervalMs(0, true), 100);
    EXPECT_EQ(delayIntervalMs(-2, true), 100);
    EXPECT_EQ(delayIntervalMs(3, false), 100);

    EXPECT_EQ(clientHeight(smConnecting, true), 113);
    EXPECT_EQ(clientHeight(smAborted, true), 240);
    EXPECT_EQ(clientHeight(smFailed, true), 468);
    EXPECT_EQ(clientHeight(smAborted, false), 113);
    EXPECT_EQ(clientHeight(smFailed, false), 341);

    // Around the old centre, truncating towards zero, inside the work area.
    const struct {
        int oldTop, oldHeight, newHeight, top;
    } tops[] = {
        {200, 113, 468, 23},  // 200 + (-355)/2 = 200 - 177
        {200, 468, 113, 377}, // 200 + 355/2
        {10, 113, 468, 0},    // would start above the work area
        {500, 113, 468, 132}, // would end below it: 600 - 468
    };
    for (const auto &t : tops)
        EXPECT_EQ(centredTop(t.oldTop, t.oldHeight, t.newHeight, 0, 600), t.top) << t.oldTop << " " << t.newHeight;

    EXPECT_FALSE(proxyControlsEnabled(smConnecting, true, 0));
    EXPECT_TRUE(proxyControlsEnabled(smAborted, true, 0));
    EXPECT_TRUE(proxyControlsEnabled(smFailed, true, 407));
    EXPECT_FALSE(proxyControlsEnabled(smFailed, true, -1));
    EXPECT_FALSE(proxyControlsEnabled(smFailed, false, 407));

    EXPECT_EQ(failureText(QStringLiteral("x"), 407), QStringLiteral("(407) x"));
    EXPECT_EQ(failureText(QStringLiteral("x"), 0), QStringLiteral("x"));
    EXPECT_EQ(failureText(QStringLiteral("x"), -1), QStringLiteral("x"));

    EXPECT_EQ(proxyToReturn(QStringLiteral("sys:3128"), QStringLiteral("sys:3128")), QString());
    EXPECT_EQ(proxyToReturn(QStringLiteral("mine:8080"), QStringLiteral("sys:3128")), QStringLiteral("mine:8080"));
    EXPECT_EQ(proxyToReturn(QString(), QStringLiteral("sys:3128")), QString());

    EXPECT_EQ(menuClientHeight(5) - menuClientHeight(2), 120);
}
