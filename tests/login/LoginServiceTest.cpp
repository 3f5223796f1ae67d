// The login protocol and the password login against the real exchange.
#include "login/ClientLoginThread.h"
#include "login/LoginFormats.h"
#include "login/LoginIntf.h"
#include "platform/SoapCodec.h"
#include "platform/Errors.h"
#include "support/Wait.h"
#include "support/ExchangeProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// The application id these tests send, which the exchange accepts; one case swaps it for an
// unknown id.
const QString kSoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");

// Fills only the login, password, application id, version and URL; everything else keeps its
// default.
PasswordLoginInputs inputs(const QString &url, const QString &login, const QString &password)
{
    PasswordLoginInputs in;
    in.Login = login;
    in.Password = password;
    in.SoftwareID = kSoftwareID;
    in.Version = QStringLiteral("1.0.22.2");
    in.LoginURL = url;
    return in;
}

// A single process with test control, shared by the tests that read recorded requests or set
// faults. Each of those tests calls resetControl first, so nothing left over from an earlier test
// leaks into it.
ExchangeProcess &controlledExchange()
{
    static ExchangeProcess exchange({QStringLiteral("--test-control")});
    return exchange;
}

// The body of the multi-reference node with the given id, and the names of
// its child elements in order.
QString referencedNode(const QString &body, int id)
{
    // Matches an NS-prefixed element carrying the given id. The backreference ties the closing tag
    // to the opening one, and the lazy body stops at the first such closing tag. It returns the
    // whole element, opening tag included, or an empty string.
    const QRegularExpression node(QStringLiteral("<(NS\\d+:\\w+) id=\"%1\"[^>]*>(.*?)</\\1>").arg(id));
    const auto m = node.match(body);
    return m.hasMatch() ? m.captured(0) : QString();
}

QStringList childNames(const QString &node)
{
    QStringList names;
    // section(..., 1) drops everything up to the opening tag's '>', and the remaining elements
    // that carry xsi:type are listed, which would include nested ones.
    const QRegularExpression child(QStringLiteral("<(\\w+) xsi:type="));
    for (auto it = child.globalMatch(node.section(QLatin1Char('>'), 1)); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

} // namespace

TEST(LoginProtocol, PasswordLoginTravelsAsMultiReferencedRecords)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();
    int code = -1;
    // Only the request the exchange recorded is checked here, not the login's result.
    TClienLoginThread::Login(inputs(ex.baseUrl(), QStringLiteral("demo"), QStringLiteral("demo")), &code);

    const QList<ExchangeProcess::Request> sent = ex.requests(QStringLiteral("ILogin"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, QStringLiteral("/soap/ILoginSRV"));
    EXPECT_EQ(sent[0].soapAction, QStringLiteral("urn:LoginIntf-ILogin#LoginByPassword"));
    const QString body = QString::fromUtf8(sent[0].body);
    // The call holds only two href references; the records themselves follow as multi-referenced
    // nodes 1 and 2.
    EXPECT_TRUE(body.contains(QStringLiteral("<NS1:LoginByPassword xmlns:NS1=\"urn:LoginIntf-ILogin\">"
                                             "<AuthorisationData href=\"#1\"/><AuthorizedUserData href=\"#2\"/>"
                                             "</NS1:LoginByPassword>")))
        << qPrintable(body);
    EXPECT_TRUE(body.contains(QStringLiteral("xmlns:NS2=\"urn:LoginClasses\"")));

    const QString auth = referencedNode(body, 1);
    EXPECT_TRUE(auth.startsWith(QStringLiteral("<NS2:TAuthorisationData id=\"1\" xsi:type=\"NS2:TAuthorisationData\">")))
        << qPrintable(auth);
    EXPECT_EQ(childNames(auth), (QStringList{QStringLiteral("Login"), QStringLiteral("Password"),
                                            QStringLiteral("IDApplication"), QStringLiteral("ApplicationVersion")}));
    // Only the hash leaves the program.
    EXPECT_TRUE(auth.contains(QStringLiteral("<Password xsi:type=\"xsd:string\">FE01CE2A7FBAC8FAFAED7C982A04E229</Password>")));
    EXPECT_TRUE(auth.contains(QStringLiteral("<IDApplication xsi:type=\"xsd:string\">") + kSoftwareID));

    const QString user = referencedNode(body, 2);
    EXPECT_TRUE(user.startsWith(QStringLiteral("<NS2:TAuthorizedUserData id=\"2\" xsi:type=\"NS2:TAuthorizedUserData\">")));
    // The user record goes out with its output fields too, and in this order.
    EXPECT_EQ(childNames(user),
              (QStringList{QStringLiteral("SessionKey"), QStringLiteral("IDTrader"), QStringLiteral("IDFirm"),
                           QStringLiteral("IDRole"), QStringLiteral("ErrorCode"), QStringLiteral("WarningMessage"),
                           QStringLiteral("IDLanguage")}));
}

// The exchange refuses a key it never issued, but the request is still recorded and checked.
TEST(LoginProtocol, SignatureLoginRecordsCarryTheirNamespacesAndEmptyArrays)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();
    ILogin service(ex.baseUrl());
    TAuthorisationDataEDS request;
    request.TempKey = QStringLiteral("0123ABCD");
    // Provider type 7 and three bytes, so the signature field reads 7!!! followed by their Base64.
    request.TempKeySignature = SignedTempKey(7, QByteArray("\x00\x01\x02", 3));
    request.IDApplication = kSoftwareID;
    request.ApplicationVersion = QStringLiteral("1.0.22.2");
    TAuthorizedUserData user;
    TSignerCertificateData signer;
    try {
        service.LoginByElectronicSignature(request, user, signer);
        FAIL() << "a key the exchange never issued is refused";
    } catch (const ELoginException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Одноразовый ключ не выдавался или уже использован"));
    }

    const QList<ExchangeProcess::Request> sent = ex.requests(QStringLiteral("ILogin"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].soapAction, QStringLiteral("urn:LoginIntf-ILogin#LoginByElectronicSignature"));
    const QString body = QString::fromUtf8(sent[0].body);
    EXPECT_TRUE(body.contains(QStringLiteral("xmlns:NS2=\"urn:LoginClasses\"")));
    EXPECT_TRUE(body.contains(QStringLiteral("xmlns:NS3=\"urn:CryptoClasses\"")));

    const QString eds = referencedNode(body, 1);
    EXPECT_EQ(childNames(eds), (QStringList{QStringLiteral("TempKey"), QStringLiteral("TempKeySignature"),
                                           QStringLiteral("IDApplication"), QStringLiteral("ApplicationVersion")}));
    EXPECT_TRUE(eds.contains(QStringLiteral("<TempKeySignature xsi:type=\"xsd:string\">7!!!AAEC</TempKeySignature>")));

    // The certificate record is node 3 in the CryptoClasses namespace. Its arrays go out empty,
    // with a declared length of [0].
    const QString cert = referencedNode(body, 3);
    EXPECT_TRUE(cert.startsWith(QStringLiteral("<NS3:TSignerCertificateData id=\"3\" xsi:type=\"NS3:TSignerCertificateData\">")))
        << qPrintable(body);
    EXPECT_EQ(childNames(cert),
              (QStringList{QStringLiteral("SerialNumber"), QStringLiteral("PublicKey"), QStringLiteral("ValidFrom"),
                           QStringLiteral("ValidTo"), QStringLiteral("ProviderType"), QStringLiteral("SubjectInfo"),
                           QStringLiteral("IssuerInfo")}));
    EXPECT_TRUE(cert.contains(QStringLiteral("<SubjectInfo xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS3:TCertificateOIDRec[0]\"")));
}

// A null error marks a success. Login case and an id in lower case do not matter, and the broker's
// blanks are trimmed away.
TEST(PasswordLogin, AnswersOrFaultsAsTheServiceDecides)
{
    ExchangeProcess &ex = sharedExchange();
    const struct {
        const char *login;
        const char *password;
        QString softwareID;
        int trader, firm, role;
        const char *error;
    } cases[] = {
        {"demo", "demo", kSoftwareID, 77, 12, 1, nullptr},
        {"broker", " broker\t", kSoftwareID, 88, 20, 1, nullptr},
        {"DEMO", "demo", kSoftwareID.toLower(), 77, 12, 1, nullptr},
        // The service's code and warning are set here and must not matter.
        {"expiring", "expiring", kSoftwareID, 77, 12, 1, nullptr},
        {"demo", "Demo", kSoftwareID, 0, 0, 0, "Неверное имя пользователя или пароль"},
        {"nobody", "demo", kSoftwareID, 0, 0, 0, "Неверное имя пользователя или пароль"},
        {"", "demo", kSoftwareID, 0, 0, 0, "Не задано имя пользователя"},
        {"demo", "demo", QStringLiteral("{00000000-0000-0000-0000-000000000000}"), 0, 0, 0,
         "Неизвестный идентификатор приложения"},
    };
    // Session keys collected over the successful cases, which must all differ.
    QSet<QString> keys;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        PasswordLoginInputs in = inputs(ex.baseUrl(), QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        in.SoftwareID = c.softwareID;
        int code = -1;
        if (!c.error) {
            const LoginResult r = TClienLoginThread::Login(in, &code);
            EXPECT_EQ(code, 0);
            EXPECT_EQ(r.TraderID, c.trader);
            EXPECT_EQ(r.FirmID, c.firm);
            EXPECT_EQ(r.Role, c.role);
            EXPECT_FALSE(r.SessionKey.isEmpty());
            EXPECT_FALSE(keys.contains(r.SessionKey));
            keys.insert(r.SessionKey);
            continue;
        }
        try {
            TClienLoginThread::Login(in, &code);
            ADD_FAILURE() << "no fault";
        } catch (const ELoginException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
            // A refusal from the service throws ELoginException and leaves the code at 0.
            EXPECT_EQ(code, 0);
        }
    }
}

TEST(PasswordLogin, TransportFailuresAreWordedForTheUserWithTheirStatus)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();

    // A login address with blanks around it is used trimmed.
    int code = -1;
    // Leading and trailing blanks around the address are trimmed, so the login still reaches the
    // exchange.
    EXPECT_EQ(TClienLoginThread::Login(inputs(QStringLiteral("  ") + ex.baseUrl() + QStringLiteral(" \t"),
                                              QStringLiteral("demo"), QStringLiteral("demo")),
                                       &code)
                  .TraderID,
              77);

    QString closedUrl;
    {
        // gone lives only in this block, and the first case expects its address to refuse
        // connections afterwards.
        ExchangeProcess gone;
        closedUrl = gone.baseUrl();
    }
    const struct {
        QString url;
        int status; // of the fault set on the exchange, 0 for none
        int code;
        QString text;
    } cases[] = {
        {closedUrl, 0, 0, QStringLiteral("Невозможно установить соединение с сервером")},
        {ex.baseUrl(), 503, 503, QStringLiteral("Сервис недоступен")},
        {ex.baseUrl(), 407, 407, QStringLiteral("Необходима авторизация прокси")},
        {ex.baseUrl(), 418, 418, QStringLiteral("I'm a teapot")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Each status case sets its own fault; the closed-address case sets none.
        if (c.status)
            ex.setFault(QStringLiteral("ILogin"), QStringLiteral("status"), {{QStringLiteral("status"), QString::number(c.status)}});
        code = -1;
        try {
            TClienLoginThread::Login(inputs(c.url, QStringLiteral("demo"), QStringLiteral("demo")), &code);
            ADD_FAILURE() << "no failure";
        } catch (const TransportError &e) {
            EXPECT_EQ(e.message(), c.text);
            // The code is the HTTP status the fault carried, or 0 when no connection was made.
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST(PasswordLogin, WorkerCallsBackOnTheUserInterfaceThread)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();
    // Polls the flag through waitUntil and returns whether it became true.
    const auto waitFor = [](const bool &flag) { return test::waitUntil([&flag] { return flag; }); };
    QThread *ui = QCoreApplication::instance()->thread();

    struct Outcome {
        bool done = false;
        bool onUiThread = true;
        QString key, error;
        int trader = 0, code = -1;
    };
    // Create takes three callbacks: one that fills the login inputs, one for success and one for
    // failure. Each callback ANDs the thread check into onUiThread, so a single call off the UI
    // thread leaves it false.
    const auto run = [&](const QString &password) {
        Outcome o;
        const auto worker = TClienLoginThread::Create(
            [&](QString &login, QString &pw, QString &app, QString &version, QString &url, QString &proxy,
                QString &proxyUser, QString &proxyPassword) {
                o.onUiThread = o.onUiThread && QThread::currentThread() == ui;
                login = QStringLiteral("demo");
                pw = password;
                app = kSoftwareID;
                version = QStringLiteral("1.0.22.2");
                url = ex.baseUrl();
            },
            [&](const QString &key, int trader, int, int) {
                o.onUiThread = o.onUiThread && QThread::currentThread() == ui;
                o.key = key;
                o.trader = trader;
                o.done = true;
            },
            [&](const std::exception &e, int code) {
                o.onUiThread = o.onUiThread && QThread::currentThread() == ui;
                o.error = errorText(e);
                o.code = code;
                o.done = true;
            });
        EXPECT_TRUE(waitFor(o.done));
        // Waits for the worker thread to finish before o, which the callbacks capture by
        // reference, goes out of scope.
        worker->wait();
        return o;
    };

    Outcome ok = run(QStringLiteral("demo"));
    EXPECT_TRUE(ok.onUiThread);
    EXPECT_EQ(ok.trader, 77);
    EXPECT_FALSE(ok.key.isEmpty());

    Outcome wrong = run(QStringLiteral("nope"));
    EXPECT_TRUE(wrong.onUiThread);
    EXPECT_EQ(wrong.error, QStringLiteral("Неверное имя пользователя или пароль"));
    EXPECT_EQ(wrong.code, 0);

    ex.setFault(QStringLiteral("ILogin"), QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("503")}});
    Outcome down = run(QStringLiteral("demo"));
    EXPECT_EQ(down.error, QStringLiteral("Сервис недоступен"));
    EXPECT_EQ(down.code, 503);
}

// GetTempKey replaces whatever text it is given, and 50 calls must give 50 distinct 32-character
// keys.
TEST(LoginService, OneTimeKeysAreNeverRepeatedAndTheClockIsTheServers)
{
    ILogin service(sharedExchange().baseUrl());
    QSet<QString> keys;
    for (int i = 0; i < 50; ++i) {
        QString key = QStringLiteral("sent by the client");
        service.GetTempKey(key);
        EXPECT_EQ(key.size(), 32) << qPrintable(key);
        EXPECT_FALSE(keys.contains(key));
        keys.insert(key);
    }

    // An OLE date: days since 1899-12-30 plus the fraction of the day. For example, noon on
    // 1899-12-31 gives 1.5.
    const auto ole = [](const QDateTime &t) {
        return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
    };
    // One minute in days, 1/1440, about 0.000694, as the allowed clock difference.
    const double oneMinute = 1.0 / 24 / 60;
    EXPECT_NEAR(service.GetServerDateTime(), ole(QDateTime::currentDateTime()), oneMinute);
    double utc = 0;
    service.GetServerUTCDateTime(utc);
    EXPECT_NEAR(utc, ole(QDateTime::currentDateTimeUtc()), oneMinute);
}

TEST(LoginService, SmsLoginsAreRefused)
{
    ILogin service(sharedExchange().baseUrl());
    int trader = 0;
    // Both the SMS code request and the SMS login must throw ELoginException.
    EXPECT_THROW(service.GetTempCode(QStringLiteral("demo"), PasswordHash(QStringLiteral("demo")), trader), ELoginException);
    TAuthorizedUserData user;
    EXPECT_THROW(service.LogInBySMSCode(TAuthorisationDataPhone{}, user), ELoginException);
}

TEST(LoginProtocol, EveryOperationSendsItsDeclaredParametersInOrder)
{
    ExchangeProcess &ex = controlledExchange();
    ex.resetControl();
    ILogin service(ex.baseUrl());
    // Swallows SoapFault only, so any other error still fails the test.
    const auto attempt = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const SoapFault &) {
            // The exchange refuses some of them; only the request matters here.
        }
    };
    TAuthorizedUserData user;
    TSignerCertificateData signer;
    QString key;
    double when = 0;
    int trader = 0;
    // All seven operations are called in the registry's declared order, because the recorded
    // requests are paired with operations by index below.
    attempt([&] { service.GetServerDateTime(); });
    attempt([&] { service.LoginByPassword(TAuthorisationData{}, user); });
    attempt([&] { service.GetTempKey(key); });
    attempt([&] { service.GetServerUTCDateTime(when); });
    attempt([&] { service.LoginByElectronicSignature(TAuthorisationDataEDS{}, user, signer); });
    attempt([&] { service.GetTempCode(QStringLiteral("demo"), QString(), trader); });
    attempt([&] { service.LogInBySMSCode(TAuthorisationDataPhone{}, user); });

    const InvokableInterface *declared = LoginInvRegistry::find(u"ILogin");
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->ns, ILogin::kNamespace);
    const QList<ExchangeProcess::Request> sent = ex.requests(QStringLiteral("ILogin"));
    // One request per declared operation, so a missing or extra call shows up here.
    ASSERT_EQ(sent.size(), qsizetype(declared->operations.size()));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const InvokableOperation &op = declared->operations[size_t(i)];
        SCOPED_TRACE(op.name.toStdString());
        EXPECT_EQ(sent[i].soapAction, declared->soapActionFor(op.name));
        const SoapMessage m = SoapCodec::read(sent[i].body);
        EXPECT_EQ(m.methodName, op.name);
        QStringList names, expected;
        for (const SoapParam &p : m.parts)
            names.append(p.name + QLatin1Char(':') + (p.value.isStruct() ? p.value.typeName() : QStringLiteral("xsd:") + p.value.typeName()));
        for (const InvokableParam &p : op.params) {
            // Out parameters are never sent, so they are left out of the expected list.
            if (p.dir != InvokableParam::Dir::Out)
                expected.append(p.name + QLatin1Char(':') + p.type);
        }
        EXPECT_EQ(names, expected);
    }

    // The two interfaces that are only declared form their actions from templates.
    EXPECT_EQ(LoginInvRegistry::find(u"ILoginSRV")->soapActionFor(QStringLiteral("GetLoginTicket")),
              QStringLiteral("urn:uLoginSrvIntf-ILoginSrv#GetLoginTicket"));
    EXPECT_EQ(LoginInvRegistry::find(u"ILoginDS")->soapActionFor(QStringLiteral("LogInByEDS")),
              QStringLiteral("urn:qelDSLServerIntf-IDSLogin#LogInByEDS"));
}
