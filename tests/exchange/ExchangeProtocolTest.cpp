// The bid-loading service on the wire: compressed replies, faults for bad
// input, routing of the two channels, and the exchange's command line.
#include "BidLoadingSupport.h"
#include "support/ProgramRun.h"

#include "platform/Errors.h"
#include "platform/HttpTransport.h"
#include "platform/SoapCodec.h"
#include "platform/ZlibInflate.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Posts a SOAP body directly, skipping the client's codec. The SOAPAction header is added, wrapped
// in quotes, only for a non-null action. Passing QByteArray() sends no header, which leaves the
// exchange to route by the operation.
HttpReply rawPost(ExchangeProcess &exchange, const QString &path, const QByteArray &action, const QByteArray &body)
{
    HttpTransport::Headers headers{{"Content-Type", "text/xml; charset=\"utf-8\""}};
    if (!action.isNull())
        headers.append({"SOAPAction", '"' + action + '"'});
    return HttpTransport::post(exchange.baseUrl() + path, body, headers, HttpSettings{});
}

// A plain reply starts "<?xml", so bytes 1 to 4 are "?xml". Anything else counts as compressed,
// including an empty body, whose mid() is empty.
bool isCompressed(const QByteArray &reply)
{
    return reply.mid(1, 4) != "?xml";
}

const QString kLoaderPath = QStringLiteral("/soap/Ivosk_Loader");

// Loader operations go in the Ivosk_Loader namespace. Dataset operations (below) use the SOAP
// types namespace instead.
QByteArray loaderRequest(const QString &op, const std::vector<SoapParam> &params)
{
    return SoapCodec::writeRequest(Ivosk_Loader::kNamespace, op, params);
}

QByteArray datasetRequest(const QString &op, const std::vector<SoapParam> &params)
{
    return SoapCodec::writeRequest(QLatin1String(soapns::Types), op, params);
}

// Builds by hand the SAS_GetRecords call for provider odpUniTemplate with id_bid_type 11 and
// id_type_market 1, passing Count as -1. Its reply is the "large" one in the compression test.
QByteArray templateRequest()
{
    Params p;
    p.createParam(FieldType::Integer, QStringLiteral("id_bid_type"), ParamType::Input).setValue(11);
    p.createParam(FieldType::Integer, QStringLiteral("id_type_market"), ParamType::Input).setValue(1);
    return datasetRequest(QStringLiteral("SAS_GetRecords"),
                          {{QStringLiteral("ProviderName"), SoapValue::fromString(QStringLiteral("odpUniTemplate"))},
                           {QStringLiteral("Count"), SoapValue::fromInt(-1)},
                           {QStringLiteral("Params"), RemoteConnection::encodeParams(p)}});
}

// The action always names GetNsiData1. The tests also send it with NoSuchOp and GetNsiData2
// bodies, so the header does not have to match the operation in the body.
QByteArray loaderAction()
{
    return (Ivosk_Loader::kNamespace + QStringLiteral("#GetNsiData1")).toUtf8();
}

QByteArray datasetAction()
{
    return RemoteConnection::kSoapAction.toUtf8();
}

// GetNsiData1 with 0, 1, 512, "70", 0. The exchange answers "Нефтепродукты" and "11", which is the
// "small" reply in the compression test.
QByteArray groupsRequest()
{
    return loaderRequest(QStringLiteral("GetNsiData1"), {{QStringLiteral("iFuncType"), SoapValue::fromInt(0)},
                                                          {QStringLiteral("iIdTypeMarket"), SoapValue::fromInt(1)},
                                                          {QStringLiteral("iStartId"), SoapValue::fromInt(512)},
                                                          {QStringLiteral("sParam"), SoapValue::fromString(QStringLiteral("70"))},
                                                          {QStringLiteral("iRezult"), SoapValue::fromInt(0)}});
}



} // namespace

TEST(ExchangeReplies, CompressedAboveTheThresholdAndReadByTheClient)
{
    const struct {
        const char *name;
        QStringList args;
        bool smallCompressed;
        bool largeCompressed;
    } cases[] = {
        {"every reply", {QStringLiteral("--compress-threshold"), QStringLiteral("0")}, true, true},
        {"none", {QStringLiteral("--compress-threshold"), QStringLiteral("-1")}, false, false},
        {"default threshold", {}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh exchange for each row, since the threshold is given only at start. Threshold 0
        // compresses every reply, -1 compresses none, and the default compresses the template but
        // not the group list.
        ExchangeProcess exchange(c.args);
        const HttpReply small = rawPost(exchange, kLoaderPath, loaderAction(), groupsRequest());
        const HttpReply large = rawPost(exchange, kLoaderPath, datasetAction(), templateRequest());
        const HttpReply fault = rawPost(exchange, kLoaderPath, loaderAction(), loaderRequest(QStringLiteral("NoSuchOp"), {}));
        EXPECT_EQ(isCompressed(small.body), c.smallCompressed);
        EXPECT_EQ(isCompressed(large.body), c.largeCompressed);
        // The fault reply is small, so it is compressed exactly when the group list is.
        EXPECT_EQ(isCompressed(fault.body), c.smallCompressed);
        for (const HttpReply *r : {&small, &large, &fault}) {
            // Compressed bodies are inflated with zlib, and either form must then be XML.
            const QByteArray xml = isCompressed(r->body) ? inflateZlib(r->body) : r->body;
            EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(60).constData();
        }

        // The client's own decompression reads every one of them.
        auto dm = dataModuleFor(exchange);
        int rezult = 0;
        // rezult is passed by reference to the call; only the returned list is checked.
        EXPECT_EQ(dm->GetIvosk_Loader().GetNsiData1(0, 1, 512, QStringLiteral("70"), rezult),
                  (QStringList{"Нефтепродукты", "11"}));
        dm->GetBidTemplateParams(11, 1);
        EXPECT_EQ(dm->cdsUniTemplate.recordCount(), 60);
        // Only a SoapFault naming the operation passes. A different exception type escapes and
        // fails the test.
        try {
            dm->HTTPRIO1.call(QStringLiteral("NoSuchOp"), {});
            ADD_FAILURE() << "no fault";
        } catch (const SoapFault &f) {
            EXPECT_TRUE(f.message().contains(QStringLiteral("NoSuchOp")));
        }
    }
}

TEST(ExchangeReplies, BadInputGetsAFaultAndTheExchangeGoesOn)
{
    ExchangeProcess &exchange = sharedExchange();
    const struct {
        const char *name;
        QByteArray action;
        QByteArray body;
        // An empty fault part matches any message, because contains("") is true. Those rows only
        // check status 500 and that a SoapFault is thrown.
        const char *fault; // part of the fault string
    } raw[] = {
        {"malformed XML", loaderAction(), "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"x\"><SOAP-ENV:Body><broken", ""},
        {"not XML", loaderAction(), "hello", ""},
        {"empty body", datasetAction(), "", ""},
        {"parameter packet of the wrong shape", datasetAction(),
         datasetRequest(QStringLiteral("SAS_GetRecords"),
                        {{QStringLiteral("ProviderName"), SoapValue::fromString(QStringLiteral("sessions_OP"))},
                         {QStringLiteral("Params"), SoapValue::fromString(QStringLiteral("vFromOff=OIL"))}}),
         ""},
        {"DataArr not an array", loaderAction(),
         loaderRequest(QStringLiteral("GetNsiData2"), {{QStringLiteral("iGoodSize"), SoapValue::fromInt(1)},
                                                       {QStringLiteral("DataArr"), SoapValue::fromString(QStringLiteral("x"))}}),
         "DataArr"},
        {"integer that is not one", loaderAction(),
         loaderRequest(QStringLiteral("GetNsiData1"), {{QStringLiteral("iStartId"), SoapValue::fromString(QStringLiteral("abc"))},
                                                       {QStringLiteral("sParam"), SoapValue::fromString(QStringLiteral("70"))}}),
         "abc"},
    };
    for (const auto &c : raw) {
        SCOPED_TRACE(c.name);
        // Every body goes to the loader path, dataset actions included.
        HttpReply r = rawPost(exchange, kLoaderPath, c.action, c.body);
        EXPECT_EQ(r.status, 500);
        InflateResponse(r.body);
        try {
            // Reading a fault reply must throw SoapFault. Returning normally is recorded as a
            // failure.
            SoapCodec::read(r.body);
            ADD_FAILURE() << "no fault";
        } catch (const SoapFault &f) {
            EXPECT_TRUE(f.message().contains(QString::fromUtf8(c.fault))) << qPrintable(f.message());
        }
    }

    auto dm = dataModuleFor(exchange);
    // Returns the SoapFault's message, or "(no fault)" when the call returns normally. Other
    // exception types are not caught here.
    const auto faultOf = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const SoapFault &f) {
            return f.message();
        }
        return QStringLiteral("(no fault)");
    };
    const struct {
        const char *name;
        std::function<void()> call;
        const char *fault;
    } client[] = {
        {"unknown provider", [&] { providerDataSet(*dm, QStringLiteral("no_such_OP"), {cursor()})->open(); }, "no_such_OP"},
        {"provider nothing serves any longer", [&] { providerDataSet(*dm, QStringLiteral("odpView"), {})->open(); },
         "не поддерживается"},
        {"design-time parameter list", [&] { dm->cdsUniTemplate.open(); }, "id_bid_type"},
        {"unsupported dataset operation",
         [&] {
             dm->SoapConnection1.client().call(QStringLiteral("SAS_ApplyUpdates"),
                                               {{QStringLiteral("ProviderName"), SoapValue::fromString(QStringLiteral("sessions_OP"))}});
         },
         "SAS_ApplyUpdates"},
        {"unknown operation", [&] { dm->HTTPRIO1.call(QStringLiteral("DeleteEverything"), {}); }, "DeleteEverything"},
    };
    for (const auto &c : client) {
        SCOPED_TRACE(c.name);
        // On failure the call is run a second time to print its message.
        EXPECT_TRUE(faultOf(c.call).contains(QString::fromUtf8(c.fault))) << qPrintable(faultOf(c.call));
    }

    // Every bad request and call above went to this same shared process, which must still answer
    // an ordinary query.
    dm->GetSessionsData(QStringLiteral("OIL"));
    EXPECT_FALSE(dm->sessions_CDS.isEmpty()) << "the exchange still serves";
}

TEST(ExchangeReplies, BothChannelsShareThePathsAndTellTheirProviders)
{
    ExchangeProcess &exchange = sharedExchange();
    // Without SOAPAction the operation decides which channel answers.
    for (const QString &path : {kLoaderPath, QStringLiteral("/vosk_LO/vosk_loader_serv.dll/soap/Ivosk_Loader")}) {
        SCOPED_TRACE(qPrintable(path));
        HttpReply loader = rawPost(exchange, path, QByteArray(), groupsRequest());
        InflateResponse(loader.body);
        EXPECT_EQ(SoapCodec::read(loader.body).result()->toStringList(), (QStringList{"Нефтепродукты", "11"}));
        HttpReply dataset = rawPost(exchange, path, QByteArray(), datasetRequest(QStringLiteral("SAS_GetProviderNames"), {}));
        InflateResponse(dataset.body);
        EXPECT_TRUE(SoapCodec::read(dataset.body).result()->toStringList().contains(QStringLiteral("odpViewN")));
    }

    // The long path is set on the exchange's own base address, and provider lookups must work
    // through it.
    Tdata_Mod dm; // the design-time address's path on the exchange's port
    dm.SoapConnection1.setUrl(exchange.baseUrl() + QStringLiteral("/vosk_LO/vosk_loader_serv.dll/soap/Ivosk_Loader"));
    const QStringList names = dm.SoapConnection1.providerNames();
    // contains() is used, so the exchange may offer more providers than the ones listed.
    for (const char *p : {"sessions_OP", "firm_name_OP", "client_power_OP", "opGetClientToBrokerAgreements", "firm_branch_OP",
                          "confirm_sess_stage_OP", "odpUniTemplate", "opGetNsiSimple", "odpGetDBEditLot", "usl_opl_moment_OP",
                          "usl_opl_volms_OP", "get_usl_opl_db_OP", "opGetDelivMethod", "term_OP", "odpUniViewTemplate",
                          "opGetVgDataTemplate", "odpGetVgFirmData", "opGetNameOkrb", "odpDelLot", "odpViewN", "opGetDepositInfo"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(p))) << p;
    const Params declared = dm.SoapConnection1.getParams(QStringLiteral("odpDelLot"));
    QStringList declaredNames;
    for (const Param &p : declared)
        declaredNames.append(p.name());
    // Declared order is checked exactly. Index 6 is VNRET, whose direction must be Output;
    // VsRetStr's direction is not checked.
    EXPECT_EQ(declaredNames, (QStringList{"VNIDGOOD", "VNIDGROUP", "VNIDSEL", "VSIDU", "VSSESSIONKEY", "VsRetStr", "VNRET"}));
    EXPECT_EQ(declared[6].paramType(), ParamType::Output);
}

TEST(ExchangeCommandLine, HelpBusyPortBadDatabaseAndTheAddressLine)
{
    // The running exchange is used only to hold a port, so the "busy port" row has an address it
    // cannot take.
    ExchangeProcess &running = sharedExchange();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString busy = QStringLiteral("127.0.0.1:%1").arg(running.port());
    const struct {
        const char *name;
        QStringList args;
        bool success;
        const char *text; // in the output that matters
    } cases[] = {
        {"help", {QStringLiteral("--help")}, true, "--compress-threshold"},
        {"busy port", {QStringLiteral("--listen"), busy, QStringLiteral("--db"), QStringLiteral(":memory:")}, false,
         "cannot listen on 127.0.0.1"},
        {"not a database", {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), garbage}, false,
         "cannot use database"},
        {"no such folder",
         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), dir.filePath(QStringLiteral("no/such/x.db"))},
         false, "cannot open database"},
        {"bad threshold", {QStringLiteral("--compress-threshold"), QStringLiteral("lots")}, false, "--compress-threshold"},
        {"unknown view template", {QStringLiteral("--view-template"), QStringLiteral("hidden")}, false, "full, shown"},
    };
    // A success row needs exit code 0 and its text on standard output. A failure row needs a
    // positive exit code and its text on standard error.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = runProgram(QStringLiteral("tramelo-exchange"), c.args);
        if (c.success) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.text))) << qPrintable(r.out);
        } else {
            EXPECT_GT(r.exitCode, 0);
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.text))) << qPrintable(r.err);
        }
    }

    // A file database keeps its bids from one start to the next; the seed
    // is applied once.
    const QString file = dir.filePath(QStringLiteral("exchange.db"));
    // Two starts on the same file. Each must show exactly the 6 sessions of the seed.
    for (int start = 0; start < 2; ++start) {
        QProcess p;
        p.start(binaryPath(QStringLiteral("tramelo-exchange")),
                {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), file});
        QElapsedTimer timer;
        timer.start();
        QString line;
        // Reads standard output in 200 ms waits until a newline arrives, 20 s pass, or the process
        // ends, whichever comes first.
        while (!line.contains(QLatin1Char('\n')) && timer.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(200);
            line += QString::fromUtf8(p.readAllStandardOutput());
        }
        // The first output line must be exactly this address line. Because of port 0 the system
        // picks the port, and group 1 captures it.
        static const QRegularExpression address(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)\\n"));
        const auto m = address.match(line);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(line) << qPrintable(QString::fromUtf8(p.readAllStandardError()));
        Tdata_Mod dm;
        dm.SetServiceBase(QStringLiteral("http://127.0.0.1:") + m.captured(1));
        dm.GetSessionsData(QStringLiteral("OIL"));
        EXPECT_EQ(dm.sessions_CDS.recordCount(), 6);
        // The process is stopped and waited for, so the next start opens the file only after this
        // one has finished.
        stopProgram(p);
        ASSERT_TRUE(p.waitForFinished(10000));
    }
}
