// The notice board against the real exchange: the notices text, the code
// page it passes through, failures with their codes, and TMessageBoard's rules
// without windows.
#include "discovery/Rovian.h"
#include "notices/MessageBoard.h"
#include "notices/ZARNInfoIntf.h"
#include "support/ExchangeProcess.h"
#include "support/ProgramRun.h"
#include "support/MessageBoxRecorder.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Ids the exchange knows besides trameloSoftwareID(): the auction id returns text with characters
// outside the code page, and the training id returns three blanks.
const QString kAuctionId = QStringLiteral("{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}");
const QString kTrainingId = QStringLiteral("{9D41C7A0-2E6B-4F83-B1C5-7A0E3D9F6B24}");

// The exchange serves this exact text for trameloSoftwareID(); the command-line test expects it on
// stdout followed by one newline.
const QString kOurNotices = QStringLiteral(
    "Прием заявок на торговую сессию открывается в 10:00 по местному времени.\n"
    "Гарантийное обеспечение должно поступить на счет биржи не позднее дня, предшествующего дню торгов.\n"
    "Обновленный регламент биржевой торговли размещен на сайте биржи в разделе «Документы».");

// A function-local static, so every test in the binary shares one exchange process, started with
// the test-control flag on first use; isolation comes only from resetControl() in SetUp.
ExchangeProcess &exchange()
{
    static ExchangeProcess ex({QStringLiteral("--test-control")});
    return ex;
}

// Holds either the fetched text or the failure: failed is set only when NoticeFetchError was
// caught, and code and message then come from that error.
struct Fetched {
    QString text;
    bool failed = false;
    int code = 0;
    QString message;
};

// A null url, the default, means the shared exchange's base address; a non-null url, even a blank
// one, is passed as given. Only NoticeFetchError is caught, so any other exception fails the test.
Fetched fetch(const QString &softwareId, const QString &url = {})
{
    SoapClient client;
    Fetched f;
    try {
        f.text = fetchNotices(client, {softwareId, url.isNull() ? exchange().baseUrl() : url, {}, {}, {}});
    } catch (const NoticeFetchError &e) {
        f.failed = true;
        f.code = e.code();
        f.message = e.message();
    }
    return f;
}

class NoticeBoard : public ::testing::Test {
protected:
    // Clears faults and the recorded requests left by earlier tests; DefaultsAndMissingInputs
    // relies on the request list being empty afterwards.
    void SetUp() override { exchange().resetControl(); }
};

TEST_F(NoticeBoard, NoticesArriveThroughTheCodePage)
{
    // Surrounding blanks of the address are dropped.
    Fetched f = fetch(trameloSoftwareID(), QStringLiteral("  ") + exchange().baseUrl() + QStringLiteral(" "));
    ASSERT_FALSE(f.failed) << qPrintable(f.message);
    EXPECT_EQ(f.text, kOurNotices);

    // "≥" has no place in the Cyrillic code page; "№", "–" have.
    f = fetch(kAuctionId);
    ASSERT_FALSE(f.failed) << qPrintable(f.message);
    EXPECT_EQ(f.text, QStringLiteral("Шаг цены ? 0,5 %\nЛоты № 1–3 сняты с торгов"));

    f = fetch(kTrainingId);
    ASSERT_FALSE(f.failed) << qPrintable(f.message);
    // Blank-only notices come back as they are, not trimmed; the headless board shows nothing for
    // this same id.
    EXPECT_EQ(f.text, QStringLiteral("   "));

    // Requests are recorded per interface name, so this checks how the first GetNotices call
    // looked on the wire.
    const QList<ExchangeProcess::Request> sent = exchange().requests(QStringLiteral("IZARNInfo"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().path, QStringLiteral("/soap/IZARNInfo"));
    EXPECT_EQ(sent.first().soapAction, QStringLiteral("urn:ZARNInfoIntf-IZARNInfo#GetNotices"));
    // Decodes the sent body again to confirm it has a single part, Request, whose value is the
    // software id.
    const SoapMessage request = SoapCodec::read(sent.first().body);
    ASSERT_EQ(request.parts.size(), 1u);
    EXPECT_EQ(request.parts.front().name, QStringLiteral("Request"));
    EXPECT_EQ(request.parts.front().value.toString(), trameloSoftwareID());
}

TEST_F(NoticeBoard, FailuresCarryTheirCodes)
{
    // code is -1 for refusals the exchange answers itself, the HTTP status for status faults, and
    // 0 for transport failures; in these cases shown gains the "(code) " prefix only for the HTTP
    // statuses.
    struct Case {
        const char *name;
        QString mode;
        QMap<QString, QString> extra;
        QString softwareId;
        int code;
        QString message;
        QString shown; // as the splash shows it
    };
    const Case cases[] = {
        {"unknown program", {}, {}, QStringLiteral("{nobody}"), -1,
         QStringLiteral("Для программы с идентификатором \"{nobody}\" доска объявлений не ведется"),
         QStringLiteral("Для программы с идентификатором \"{nobody}\" доска объявлений не ведется")},
        {"refusal", QStringLiteral("refuse"), {{QStringLiteral("reason"), QStringLiteral("Доска объявлений закрыта")}},
         trameloSoftwareID(), -1, QStringLiteral("Доска объявлений закрыта"), QStringLiteral("Доска объявлений закрыта")},
        {"404", QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("404")}}, trameloSoftwareID(), 404,
         QStringLiteral("Ресурс не найден"), QStringLiteral("(404) Ресурс не найден")},
        {"400 login wording", QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("400")}},
         trameloSoftwareID(), 400, QStringLiteral("Плохой запрос"), QStringLiteral("(400) Плохой запрос")},
        {"502 login wording", QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("502")}},
         trameloSoftwareID(), 502, QStringLiteral("Плохой шлюз"), QStringLiteral("(502) Плохой шлюз")},
        {"reset keeps the transport's text", QStringLiteral("reset"), {}, trameloSoftwareID(), 0,
         HttpTransport::kConnectionReset, HttpTransport::kConnectionReset},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not once per case, so each case resets here or the previous
        // fault would still apply.
        exchange().resetControl();
        // An empty mode sets no fault; the unknown-program case relies on the exchange's own reply
        // for an unregistered id.
        if (!c.mode.isEmpty())
            exchange().setFault(QStringLiteral("IZARNInfo"), c.mode, c.extra);
        const Fetched f = fetch(c.softwareId);
        EXPECT_TRUE(f.failed) << c.name;
        EXPECT_EQ(f.code, c.code) << c.name;
        EXPECT_EQ(f.message, c.message) << c.name;
        EXPECT_EQ(noticeErrorText(f.message, f.code), c.shown) << c.name;
    }

    // Loopback port 1 is expected to refuse the connection, which gives code 0 and a fixed
    // connection message.
    const Fetched f = fetch(trameloSoftwareID(), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(f.message, QStringLiteral("Невозможно установить соединение с сервером"));
}

TEST(NoticesText, EveryLineFeedBecomesAnEmptyLine)
{
    // Each line feed becomes two CRLFs, so "a\n\nb\n" gives a, four CRLFs, b, then two CRLFs; text
    // without a line feed is returned unchanged.
    EXPECT_EQ(noticesDisplayText(QStringLiteral("a\nb")), QStringLiteral("a\r\n\r\nb"));
    EXPECT_EQ(noticesDisplayText(QStringLiteral("a\n\nb\n")), QStringLiteral("a\r\n\r\n\r\n\r\nb\r\n\r\n"));
    EXPECT_EQ(noticesDisplayText(QStringLiteral("one")), QStringLiteral("one"));
}

// TMessageBoard without windows: the fetch runs on the calling thread and the
// notices go to a message box.
class MessageBoardHeadless : public NoticeBoard {
protected:
    void SetUp() override
    {
        NoticeBoard::SetUp();
        // ASSERT in SetUp stops the test here if a UI is registered, because these checks need the
        // path without windows.
        ASSERT_EQ(messageBoardUi(), nullptr);
        board.setSoftwareID(trameloSoftwareID());
        board.setURL(exchange().baseUrl());
    }
    // Captures the message boxes the board would show, so tests can read their caption and text.
    MessageBoxRecorder boxes;
    TMessageBoard board;
};

TEST_F(MessageBoardHeadless, DefaultsAndMissingInputs)
{
    TMessageBoard fresh;
    EXPECT_EQ(fresh.Caption(), QStringLiteral("Доска объявлений"));
    const QString about = fresh.About();
    // setAbout has no effect: About() still returns its default.
    fresh.setAbout(QStringLiteral("other"));
    EXPECT_EQ(fresh.About(), about);

    EXPECT_FALSE(fresh.Execute());
    EXPECT_EQ(fresh.ErrorMessage, QStringLiteral("Не задан путь подключения"));
    fresh.setURL(exchange().baseUrl());
    EXPECT_FALSE(fresh.Execute());
    EXPECT_EQ(fresh.ErrorMessage, QStringLiteral("Не задан идентификатор приложения"));
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(exchange().requests(QStringLiteral("IZARNInfo")).isEmpty());
}

TEST_F(MessageBoardHeadless, ShowsNoticesSeparatedByEmptyLinesOrNothing)
{
    board.setCaption(QStringLiteral("Доска объявлений биржи"));
    // Execute returns false even after showing the notices; an empty ErrorMessage tells this apart
    // from an input failure, and the box takes the board's caption.
    EXPECT_FALSE(board.Execute());
    EXPECT_TRUE(board.ErrorMessage.isEmpty());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().caption, QStringLiteral("Доска объявлений биржи"));
    EXPECT_EQ(boxes.shown().first().text, noticesDisplayText(kOurNotices));

    boxes.clear();
    board.setSoftwareID(kTrainingId);
    // For notices that are only blanks, no box is shown at all.
    EXPECT_FALSE(board.Execute());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(MessageBoardHeadless, BlankAddressFailsAtTheCallWithTheTransportsText)
{
    // A blank address gets past the missing-address check, so ErrorMessage stays empty; the call
    // fails in the transport, whose text is shown without a "(code)" prefix and with an empty
    // caption.
    board.setURL(QStringLiteral("   "));
    EXPECT_FALSE(board.Execute());
    EXPECT_TRUE(board.ErrorMessage.isEmpty());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_FALSE(boxes.shown().first().text.isEmpty());
    EXPECT_FALSE(boxes.shown().first().text.startsWith(QLatin1Char('(')));
    EXPECT_TRUE(boxes.shown().first().caption.isEmpty());
}



TEST_F(NoticeBoard, CliPrintsTheNoticesOrTheFailure)
{
    const QString url = exchange().baseUrl();
    ProgramRun r = runCli({QStringLiteral("notices"), QStringLiteral("--url"), url, QStringLiteral("--software-id"),
                       trameloSoftwareID()});
    // On success the CLI exits 0 and prints the notices plus a newline; err is printed only if
    // this fails.
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, kOurNotices + QLatin1Char('\n'));

    r = runCli({QStringLiteral("notices"), QStringLiteral("--url"), url, QStringLiteral("--software-id"),
                QStringLiteral("{nobody}")});
    // A failure exits 1, leaves stdout empty and writes the exchange's message to stderr.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, QStringLiteral("Для программы с идентификатором \"{nobody}\" доска объявлений не ведется\n"));

    exchange().setFault(QStringLiteral("IZARNInfo"), QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("404")}});
    // No software id is passed here; the status fault answers 404 anyway, and stderr gets the same
    // "(404) " form as noticeErrorText.
    r = runCli({QStringLiteral("notices"), QStringLiteral("--url"), url});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("(404) Ресурс не найден\n"));
}

} // namespace
