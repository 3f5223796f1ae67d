// The version check against the real exchange: the service's codes, the
// client's wording of failures, and TUpdateComp's decisions without windows.
#include "discovery/Rovian.h"
#include "platform/Errors.h"
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"
#include "support/MessageBoxRecorder.h"
#include "support/UserDataHome.h"
#include "update/UpdateComp.h"
#include "update/UpdateSrvIntf.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kAuctionId = QStringLiteral("{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}");
const QString kTrainingId = QStringLiteral("{9D41C7A0-2E6B-4F83-B1C5-7A0E3D9F6B24}");

// One exchange process for every test in this file, created on first use and started with
// --test-control; the tests rely on its resetControl, setFault and requests calls.
ExchangeProcess &exchange()
{
    static ExchangeProcess ex({QStringLiteral("--test-control")});
    return ex;
}

class UpdateCheck : public ::testing::Test {
protected:
    // Resets the control state before every test, so faults set by one test do not leak into the
    // next; later checks that requests() is empty rely on this.
    void SetUp() override { exchange().resetControl(); }

    // Sends CheckVersionNew through a fresh SoapClient. Only a null url falls back to the shared
    // exchange, so an explicit address, even a dead one, is used as given. The last three request
    // fields stay default.
    static UpdateCheckAnswer check(const QString &softwareId, const QString &version, const QString &url = {})
    {
        SoapClient client;
        return checkVersionNew(client, {softwareId, version, url.isNull() ? exchange().baseUrl() : url, {}, {}, {}});
    }
    // Returns the message of the Error the check throws, or "<no failure>", so an unexpected
    // success fails the text comparison instead of passing.
    static QString failureOf(const QString &url)
    {
        try {
            check(trameloSoftwareID(), QStringLiteral("1.0.22.2"), url);
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }
};

TEST_F(UpdateCheck, ServiceAnswersByItsVersionRules)
{
    struct Case {
        QString softwareId;
        QString version;
        int code;
        QString message;
    };
    const Case cases[] = {
        {trameloSoftwareID(), QStringLiteral("1.0.22.2"), 0, QString()},
        {trameloSoftwareID(), QStringLiteral("1.0.23.0"), 0, QString()},
        {trameloSoftwareID(), QStringLiteral("1.0.21.7"), 2, QStringLiteral("1.0.22.2")},
        {trameloSoftwareID(), QStringLiteral("1.0.19.0"), 2, QStringLiteral("1.0.22.2")},
        {trameloSoftwareID(), QStringLiteral("1.0.20.4"), 1,
         QStringLiteral("Версия программы снята с обслуживания. Обратитесь в службу технической поддержки биржи")},
        {trameloSoftwareID(), QStringLiteral("1.0.x"), 1, QStringLiteral("Некорректный номер версии: 1.0.x")},
        {kAuctionId, QStringLiteral("1.0.22.2"), 2, QStringLiteral("2.1.0.0")},
        {QStringLiteral("{00000000-0000-0000-0000-000000000000}"), QStringLiteral("1.0.22.2"), 1,
         QStringLiteral("Программа \"{00000000-0000-0000-0000-000000000000}\" не зарегистрирована на сервере обновлений")},
    };
    for (const Case &c : cases) {
        const UpdateCheckAnswer a = check(c.softwareId, c.version);
        EXPECT_EQ(a.errCode, c.code) << qPrintable(c.softwareId + QLatin1Char(' ') + c.version);
        EXPECT_EQ(a.errMsg, c.message) << qPrintable(c.softwareId + QLatin1Char(' ') + c.version);
    }

    // What went over the wire: the operation's action, the path, the var
    // parameters sent along.
    const QList<ExchangeProcess::Request> sent = exchange().requests(QStringLiteral("IUpdateSrv"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().path, QStringLiteral("/soap/IUpdateSrv"));
    EXPECT_EQ(sent.first().soapAction, QStringLiteral("urn:UpdateSrvIntf-IUpdateSrv#CheckVersionNew"));
    // Decodes the first recorded body back into a SoapMessage, so the test can list which parts
    // were sent.
    const SoapMessage request = SoapCodec::read(sent.first().body);
    QStringList names;
    for (const SoapParam &p : request.parts)
        names.append(p.name);
    // The var parameters strErrMsg and iErrCode travel in the request after the two inputs, in
    // this order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("strSoftwareID"), QStringLiteral("strVersion"),
                                  QStringLiteral("strErrMsg"), QStringLiteral("iErrCode")}));
}

TEST_F(UpdateCheck, DownloadLinksAndTheOperationsByModuleName)
{
    SoapClient client;
    // Configures the client for IUpdateSrv at the exchange's URL; srv then makes every call below
    // through that client.
    IUpdateSrv::configure(client, exchange().baseUrl());
    IUpdateSrv srv(client);
    QString msg;
    int code = -1;
    // A published distribution gives a link built on the exchange's base URL, with code 0.
    EXPECT_EQ(srv.GetDownloadLinkNew(kAuctionId, msg, code),
              exchange().baseUrl() + QStringLiteral("/downloads/auction/2.1.0.0/auction-setup.tar.gz"));
    EXPECT_EQ(code, 0);

    // An unpublished distribution gives an empty link, code 1 and the reason in msg.
    EXPECT_TRUE(srv.GetDownloadLinkNew(kTrainingId, msg, code).isEmpty());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(msg, QStringLiteral("Дистрибутив программы \"training\" не опубликован"));

    // For an unknown ID, only a nonzero code and some message are required.
    EXPECT_TRUE(srv.GetDownloadLinkNew(QStringLiteral("{nobody}"), msg, code).isEmpty());
    EXPECT_NE(code, 0);
    EXPECT_FALSE(msg.isEmpty());

    // Cleared so the check below sees only what CheckVersion writes, not the previous reason.
    msg.clear();
    // The older module-name interface returns the same value it stores in code: 2, with the
    // current version in msg.
    EXPECT_EQ(srv.CheckVersion(QStringLiteral("TRAMELO"), QStringLiteral("1.0.21.1"), 0, 0, msg, code), 2);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(msg, QStringLiteral("1.0.22.2"));
    EXPECT_EQ(srv.GetDownloadLink(QStringLiteral("tramelo"), 0, msg, code),
              exchange().baseUrl() + QStringLiteral("/downloads/tramelo/1.0.22.2/tramelo-setup.tar.gz"));
    EXPECT_EQ(code, 0);
    // An unknown module gives code 1; the returned link is not checked.
    srv.GetDownloadLink(QStringLiteral("nosuchmodule"), 0, msg, code);
    EXPECT_EQ(code, 1);
}

TEST_F(UpdateCheck, RefusalIsCodeOneWithTheReason)
{
    // The refuse fault replaces the version rules with a refusal carrying this reason.
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("refuse"),
                        {{QStringLiteral("reason"), QStringLiteral("Сервер обновлений на обслуживании")}});
    // A refusal is an answer, not an exception: check returns normally, with code 1 and the reason
    // in errMsg.
    const UpdateCheckAnswer a = check(trameloSoftwareID(), QStringLiteral("1.0.22.2"));
    EXPECT_EQ(a.errCode, 1);
    EXPECT_EQ(a.errMsg, QStringLiteral("Сервер обновлений на обслуживании"));
}

TEST_F(UpdateCheck, TransportFailuresUseTheUpdateWording)
{
    // HTTP statuses paired with the update client's own wording for each.
    const std::pair<int, QString> statuses[] = {
        {400, QStringLiteral("Некорректный запрос")},
        {502, QStringLiteral("Некорректный шлюз")},
        {404, QStringLiteral("Ресурс не найден")},
        {503, QStringLiteral("Сервис недоступен")},
    };
    for (const auto &[status, text] : statuses) {
        // Each pass sets a new status fault over the one from the previous pass before checking
        // again.
        exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("status"),
                            {{QStringLiteral("status"), QString::number(status)}});
        EXPECT_EQ(failureOf(exchange().baseUrl()), text) << status;
    }
    // With nothing listening on this local port, the connection-failure wording is expected.
    EXPECT_EQ(failureOf(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("Невозможно установить соединение с сервером"));
    // The update wording knows no reset connection: the transport's text stays.
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("reset"));
    EXPECT_EQ(failureOf(exchange().baseUrl()), HttpTransport::kConnectionReset);
}

// TUpdateComp without windows installed: the check runs on the calling
// thread with the splash's rules, and the component's boxes follow.
class UpdateCompHeadless : public UpdateCheck {
protected:
    // Runs the base setup first, then requires that no update UI is installed, so Execute runs
    // without windows. It then redirects the user data folder into tmp and gives comp a software
    // ID, the exchange URL and Russian wording.
    void SetUp() override
    {
        UpdateCheck::SetUp();
        ASSERT_EQ(updateUi(), nullptr);
        ASSERT_TRUE(tmp.isValid());
        // Held in a unique_ptr so it is created only after tmp has been checked; being declared
        // after tmp, it is destroyed before tmp.
        dataHome = std::make_unique<test::UserDataHomeScope>(tmp.path());
        comp.setSoftwareID(trameloSoftwareID());
        comp.setServerPath(exchange().baseUrl());
        // The expected box texts in these tests are the Russian wording, which this language
        // selects.
        comp.setLanguage(TLanguage::ru);
    }
    QTemporaryDir tmp;
    std::unique_ptr<test::UserDataHomeScope> dataHome;
    // Collects every box the component shows; answerNext presets the reply to the next question.
    MessageBoxRecorder boxes;
    // Declared last, so it is destroyed first, before the recorder and the data-home scope.
    TUpdateComp comp;
};

TEST_F(UpdateCompHeadless, MissingInputsAreNamedInASystemModalBox)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("SoftwareID"), QStringLiteral("Не задан параметр \"SoftwareID\"")},
        {QStringLiteral("ServerPath"), QStringLiteral("Не задан параметр \"ServerPath\"")},
    };
    for (const auto &[field, text] : cases) {
        // A fresh component per case, with exactly one of the two inputs left empty; the fixture's
        // comp is not used here.
        TUpdateComp c;
        c.setSoftwareID(field == QLatin1String("SoftwareID") ? QString() : trameloSoftwareID());
        c.setServerPath(field == QLatin1String("ServerPath") ? QString() : exchange().baseUrl());
        boxes.clear();
        // Execute returns 2 when it stops and 0 when the program may go on, as the following tests
        // show.
        EXPECT_EQ(c.Execute(), 2);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown().first().text, text);
        EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("tramelo"));
        EXPECT_TRUE(boxes.shown().first().systemModal);
    }
    // Missing inputs are caught before any request reaches the update service.
    EXPECT_TRUE(exchange().requests(QStringLiteral("IUpdateSrv")).isEmpty());
}

TEST_F(UpdateCompHeadless, AcceptedVersionGoesOnWithoutABox)
{
    EXPECT_EQ(comp.Execute(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(UpdateCompHeadless, RefusalAndTransportFailureAreShownAndStop)
{
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("refuse"),
                        {{QStringLiteral("reason"), QStringLiteral("Проверка версий временно недоступна")}});
    // A refusal stops the program with one error box showing the service's reason.
    EXPECT_EQ(comp.Execute(), 2);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().text, QStringLiteral("Проверка версий временно недоступна"));
    EXPECT_EQ(boxes.shown().first().icon, MsgIcon::Error);
    EXPECT_TRUE(boxes.shown().first().systemModal);

    boxes.clear();
    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("502")}});
    EXPECT_EQ(comp.Execute(), 2);
    // The 502 status appears with the same wording as in the direct check above.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Некорректный шлюз")});

    // The component recovers: the next check goes through.
    boxes.clear();
    // The fault was replaced by nothing new, yet the next call succeeds: the component keeps no
    // failed state between calls.
    EXPECT_EQ(comp.Execute(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(UpdateCompHeadless, RefusedDownloadAddressIsRaisedToTheCaller)
{
    // This ID has no published distribution, so after the user agrees to update, fetching the link
    // fails.
    comp.setSoftwareID(kTrainingId);
    boxes.answerNext(MsgResult::Yes);
    try {
        // The refused link leaves Execute as an Error, not as a box; reaching the next line means
        // nothing was thrown.
        comp.Execute();
        ADD_FAILURE() << "no error raised";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Дистрибутив программы \"training\" не опубликован"));
    }
    // Only the update question was shown; the refusal produced no box of its own.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Версия программы устарела. Обновить программу?")});
}

TEST_F(UpdateCompHeadless, UpdaterThatCannotBeStartedIsReported)
{
    // This ID is told to update and has a published link, so Execute goes on to start the updater.
    comp.setSoftwareID(kAuctionId);
    // The per-user updater location under the redirected data folder; a non-program file is
    // written there.
    const QString updater = tmp.filePath(QStringLiteral("ZARN/tramelo/") + TUpdateComp::kUpdater);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(updater).path()));
    QFile f(updater);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    // Owner read and write only, with no execute bit, so starting the file must fail.
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner);

    boxes.answerNext(MsgResult::Yes);
    EXPECT_EQ(comp.Execute(), 2);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Версия программы устарела. Обновить программу?"),
                                          QStringLiteral("Невозможно запустить файл: ") + updater}));
}



TEST_F(UpdateCheck, CliPrintsTheCodeAndMessage)
{
    const QString url = exchange().baseUrl();
    ProgramRun r = runCli({QStringLiteral("check-version"), QStringLiteral("--url"), url, QStringLiteral("--software-id"),
                       trameloSoftwareID(), QStringLiteral("--version"), QStringLiteral("1.0.21.3")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // Code and message are printed as two name=value lines; the exit status is 0 even for code 2,
    // because the service did answer.
    EXPECT_EQ(r.out, QStringLiteral("Code=2\nMessage=1.0.22.2\n"));

    // With only --url given, the answer is code 0 and an empty message.
    r = runCli({QStringLiteral("check-version"), QStringLiteral("--url"), url});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringLiteral("Code=0\nMessage=\n"));

    exchange().setFault(QStringLiteral("IUpdateSrv"), QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("400")}});
    r = runCli({QStringLiteral("check-version"), QStringLiteral("--url"), url});
    // A transport failure exits 1, with stdout empty and only the wording on stderr.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, QStringLiteral("Некорректный запрос\n"));
}

} // namespace
