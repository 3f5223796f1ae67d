// tramelo-cli lot --send with its journal as a separate process meets it:
// the answer lost and the lot resolved as filed, the process killed between
// the journal's entry and the request, stores that are damaged, read-only or
// full, two clients of the same user at once; the journal and drafts
// commands.
#include "exchange/BidLoadingSupport.h"
#include "support/ProgramRun.h"
#include "support/Session.h"

#include "store/Drafts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Holds the outcome of one tramelo-cli process, with both of its output streams decoded from
// UTF-8.
struct CliRun {
    int exitCode = -1; // -1: it did not end normally (killed)
    QString out;
    QString err;
};

// Each test gets its own exchange process, with the control calls used below (faults,
// resetControl, the request log), a session key for demo, and a store path in a temporary
// directory that is removed with the fixture.
class CliJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        exchange = std::make_unique<ExchangeProcess>(QStringList{QStringLiteral("--test-control")});
        key = sessionKeyFor(*exchange, QStringLiteral("demo"));
        store = dir.filePath(QStringLiteral("store.sqlite"));
    }

    // A complete lot; lots differ by quantity.
    QStringList sendArgs(const QString &quantity, const QString &storePath) const
    {
        // Every lot is the same except LOT_VALUE. Sending the same quantity twice therefore sends
        // the same lot, which is what the resolution tests rely on. send() passes its first
        // argument here as the quantity.
        return QStringList{"lot", "--url", exchange->baseUrl(), "--trader", "77", "--firm", "12", "--session", "512",
                           "--bid-type", "11", "--set", "NAME_GOOD=Бензин автомобильный", "--set", "GRADE=АИ-95-К5",
                           "--set", "ID_NAPRAV=продажа", "--set", "VAL_NAME_ENG=BYN", "--set", "START_PRICE=2400,5",
                           "--set", "LOT_VALUE=" + quantity, "--set", "ACT=20%", "--set",
                           "DELIVERY_BASIS=Франко-склад продавца", "--payment-terms", "cxMaskEditPrep=100",
                           "cxLookupComboBox2=с даты регистрации биржевой сделки", "cxMaskEditPrepDay=5", "--delivery",
                           "delivery_period_Combo=в течение 30 календарных дней",
                           "begin_period_Combo=с даты регистрации биржевой сделки", "--send", "--session-key", key,
                           "--journal", storePath};
    }
    // Starts the program; setup runs in the child before it starts (limits, identity).
    static void start(QProcess &p, const QStringList &args, const QMap<QString, QString> &env = {},
                      std::function<void()> setup = {})
    {
        // The child inherits the test's whole environment. Entries in env are added on top of it
        // and replace any variable with the same name.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        p.setProcessEnvironment(e);
#ifndef _WIN32
        // The modifier runs in the child after the fork and before the program is executed, so
        // limits and identity changes apply to tramelo-cli alone. On Windows, setup is ignored.
        if (setup)
            p.setChildProcessModifier(setup);
#endif
        p.start(binaryPath(QStringLiteral("tramelo-cli")), args);
    }
    // Waits up to 60 s. A process still running after that is killed, and the second wait lets the
    // kill take effect, so its exit status reads as a crash and exitCode becomes -1.
    static CliRun finish(QProcess &p)
    {
        CliRun r;
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished(5000);
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    CliRun send(const QString &grade, const QString &storePath, const QMap<QString, QString> &env = {},
             std::function<void()> setup = {})
    {
        QProcess p;
        start(p, sendArgs(grade, storePath), env, std::move(setup));
        return finish(p);
    }
    // Returns the value of the first NAME=VALUE line on stdout. When there is none, it returns
    // "(none)", so a test can expect a value to be absent with a plain string comparison.
    static QString line(const CliRun &r, const QString &name)
    {
        for (const QString &l : r.out.split(QLatin1Char('\n'))) {
            if (l.startsWith(name + QLatin1Char('=')))
                return l.mid(name.size() + 1);
        }
        return QStringLiteral("(none)");
    }
    // Reads the lot numbers from the exchange itself rather than through the CLI: session 512,
    // sales, trader 77's own bids, one page of up to 1000 rows.
    QStringList myLots()
    {
        auto dm = dataModuleFor(*exchange);
        return lotNumbers(*viewPage(*dm, viewParams(512, "продажа", "Мои заявки", 77), false, 0, 1000));
    }
    // Counts requests to Ivosk_Loader whose body contains WriteLot. The first test expects 0 after
    // resetControl, even though a WriteLot had been sent before it.
    int writeLots()
    {
        int n = 0;
        for (const auto &r : exchange->requests(QStringLiteral("Ivosk_Loader")))
            n += r.body.contains("WriteLot") ? 1 : 0;
        return n;
    }
    // Each entry comes out as one line of tab-separated fields. The CSV header below names them in
    // order: time, session, bid type, lot number, outcome, message.
    QStringList journalLines(const QString &path)
    {
        return runCli({"journal", "--journal", path}).outLines();
    }

    std::unique_ptr<ExchangeProcess> exchange;
    QString key;
    QTemporaryDir dir;
    QString store;
};

} // namespace

// The fault makes the exchange take the lot but lose the answer, so the CLI cannot know the
// outcome and exits with 3. The second send of the same lot must find the lot already filed
// instead of filing it again.
TEST_F(CliJournal, AnswerLostThenResolvedAsFiledAndTheJournalListed)
{
    const QStringList before = myLots();
    exchange->setFault(QStringLiteral("Ivosk_Loader"), QStringLiteral("commit-reset"),
                       {{QStringLiteral("operation"), QStringLiteral("WriteLot")}});
    const CliRun lost = send(QStringLiteral("121"), store);
    EXPECT_EQ(lost.exitCode, 3) << qPrintable(lost.out + lost.err);
    EXPECT_EQ(line(lost, "Outcome"), QStringLiteral("unknown"));
    // ASSERT rather than EXPECT: the steps below need the lot that the exchange took.
    ASSERT_EQ(myLots().size(), before.size() + 1) << "the exchange took it";

    // Clears the fault, so the second send gets real answers.
    exchange->resetControl();
    const CliRun again = send(QStringLiteral("121"), store);
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.out + again.err);
    EXPECT_EQ(line(again, "Outcome"), QStringLiteral("accepted"));
    // AlreadyFiled names the lot the exchange took on the first attempt, which is the newest lot
    // in the view.
    EXPECT_EQ(line(again, "AlreadyFiled"), myLots().last());
    EXPECT_EQ(writeLots(), 0) << "nothing sent the second time";
    EXPECT_EQ(myLots().size(), before.size() + 1);

    const QStringList lines = journalLines(store);
    ASSERT_EQ(lines.size(), 1);
    const QStringList fields = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 6);
    // Fields 1 to 4 are session, bid type, lot number and outcome. The time and message fields are
    // left unchecked.
    EXPECT_EQ(fields.mid(1, 4), (QStringList{"512", "11", myLots().last(), "accepted"}));
    // The --session filter keeps only entries of that session: 512 has the entry and 513 has none.
    const ProgramRun csv = runCli({"journal", "--journal", store, "--session", "512", "--csv"});
    EXPECT_TRUE(csv.out.startsWith(QStringLiteral("Время;Сессия;Тип заявки;№ лота;Исход;Сообщение"))) << qPrintable(csv.out);
    EXPECT_EQ(runCli({"journal", "--journal", store, "--session", "513"}).outLines().size(), 0);

    // The session key is never kept; the file is the user's alone.
    for (const QString &f : {store, store + "-wal"}) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << qPrintable(f);
    }
#ifndef _WIN32 // Windows: the profile folder's access control list keeps the store to its user
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &st), 0);
    // Only the owner may read and write the store.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// The variable makes the CLI die after it writes the journal entry and before it sends the
// request. The entry stays pending and the exchange gets no WriteLot.
TEST_F(CliJournal, KilledBetweenTheEntryAndTheRequest)
{
    const QStringList before = myLots();
    const CliRun killed = send(QStringLiteral("122"), store, {{"TRAMELO_TEST_KILL_AFTER_JOURNAL_ENTRY", "1"}});
    EXPECT_EQ(killed.exitCode, -1) << qPrintable(killed.out + killed.err);
    EXPECT_EQ(writeLots(), 0);
    const QStringList lines = journalLines(store);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).value(4), QStringLiteral("pending")) << "the entry survived";

    const CliRun next = send(QStringLiteral("122"), store);
    EXPECT_EQ(next.exitCode, 0) << qPrintable(next.out + next.err);
    EXPECT_EQ(line(next, "Outcome"), QStringLiteral("accepted"));
    // Nothing was filed before, so this send files the lot itself and names no earlier lot.
    EXPECT_EQ(line(next, "AlreadyFiled"), QStringLiteral("(none)"));
    EXPECT_EQ(myLots().size(), before.size() + 1) << "filed once";
    QStringList outcomes;
    for (const QString &l : journalLines(store))
        outcomes.append(l.split(QLatin1Char('\t')).value(4));
    // After this send the journal holds the accepted entry and the old pending one, which is now
    // not-filed.
    EXPECT_EQ(outcomes, (QStringList{"accepted", "not-filed"}));
}

// Each case prepares a store path and an optional setup for the child. Whatever the store's state,
// the send must still be accepted, stderr must name the problem, and no line may appear twice.
// Only the damaged store ends up with a journal again.
TEST_F(CliJournal, StoresThatCannotBeUsedNeverStopASend)
{
#ifndef _WIN32
    // Root passes over file modes, so the read-only case has to take rights away in the child.
    const bool root = ::geteuid() == 0;
#endif
    struct Case {
        const char *name;
        std::function<QString()> arrange; // returns the store path
        std::function<void()> child;      // runs in the child before it starts
        const char *told;                 // what stderr says (once)
        bool journaled;                   // the send is in a journal afterwards
    };
    const QString damagedPath = dir.filePath(QStringLiteral("damaged.sqlite"));
    const Case cases[] = {
        {"damaged",
         [&] {
             QFile f(damagedPath);
             f.open(QIODevice::WriteOnly);
             // A file of plain text that is not an SQLite database.
             f.write(QByteArray("garbage, not a database\n").repeated(300));
             return damagedPath;
         },
         {}, "повреждён", true},
#ifdef _WIN32
        // The file's read-only attribute: the folder's own permissions are
        // an access control list, out of reach of Qt's permission calls.
        {"read-only",
         [&] {
             const QString p = dir.filePath(QStringLiteral("ro.sqlite"));
             { store::LocalStore made(p); }
             QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::ReadUser);
             return p;
         },
         {}, "недоступен", false},
#else
        {"read-only",
         [&] {
             const QString d = dir.filePath(QStringLiteral("ro"));
             // The file is made read-only, and the folder is given 0555 below, so nothing new can
             // be created or replaced beside the store either.
             QDir().mkpath(d);
             const QString p = d + QStringLiteral("/store.sqlite");
             store::LocalStore made(p); // an intact store, then no right to write it
             ::chmod(QFile::encodeName(p).constData(), 0444);
             ::chmod(QFile::encodeName(d).constData(), 0555);
             return p;
         },
         // Root may write anything: the program runs without the rights
         // that pass over file modes (still root, so it can reach the
         // program wherever the build is), else as nobody.
         [root] {
             // A process that is not root is already bound by the modes.
             if (!root)
                 return;
             // Dropping these capabilities from the bounding set takes effect when the program is
             // executed, so the program starts without them while still root. The drops need
             // CAP_SETPCAP. If any drop fails, the child becomes uid and gid 65534 instead,
             // setting the gid first because the uid change gives up the right to change it. If
             // that fails too, the child exits with 97 before the program runs.
             bool dropped = true;
             for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                 dropped = dropped && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0;
             if (!dropped && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                 ::_exit(97);
         },
         "недоступен", false},
        {"full",
         [&] { return dir.filePath(QStringLiteral("full/store.sqlite")); },
         // No file may grow beyond a few bytes: the disk is as good as full.
         [] {
             // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing
             // the process.
             std::signal(SIGXFSZ, SIG_IGN);
             // Soft and hard limits of 512 bytes, so the child cannot raise the limit again.
             const rlimit limit{512, 512};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         "недоступен", false},
#endif
    };
    // n gives each case its own quantity, 130, 131 and so on, so each send is a distinct lot.
    int n = 0;
    QStringList notTried;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.arrange();
#ifdef _WIN32
        // Under Wine run by root the read-only attribute (Unix mode bits)
        // stops no writer: nothing to try then.
        if (QString::fromUtf8(c.name) == QStringLiteral("read-only")
            && QFile(path).open(QIODevice::WriteOnly | QIODevice::Append)) {
            notTried << QStringLiteral("the read-only store (the file's read-only attribute stops no writer here)");
            continue;
        }
#endif
        const QStringList before = myLots();
        const CliRun r = send(QString::number(130 + n++), path, {}, c.child);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        EXPECT_EQ(line(r, "Outcome"), QStringLiteral("accepted"));
        EXPECT_EQ(myLots().size(), before.size() + 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.told))) << qPrintable(r.err);
        const QStringList told = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Compares the number of stderr lines with the number of distinct lines, so any repeated
        // message fails.
        EXPECT_EQ(told.size(), QSet<QString>(told.begin(), told.end()).size()) << "told once: " << qPrintable(r.err);
        // Only the damaged case journals the send. In the other cases the send goes ahead without
        // a journal.
        if (c.journaled)
            EXPECT_EQ(journalLines(path).size(), 1);
    }
    // The damaged file must be moved aside under a name with the damaged- suffix rather than
    // overwritten.
    EXPECT_FALSE(QDir(dir.path()).entryList({QStringLiteral("damaged.sqlite.damaged-*")}).isEmpty())
        << "the damaged file was kept aside";
#ifdef _WIN32
    notTried << QStringLiteral("the full disk (Windows has no per-process file size limit, RLIMIT_FSIZE)");
#endif
    // The skip comes after every case has run, so it only reports what could not be tried here.
    // Failures above still count.
    if (!notTried.isEmpty())
        GTEST_SKIP() << "not tried: " << qPrintable(notTried.join(QStringLiteral("; ")));
}

// Both processes are started before either is waited for, so they use the same store at the same
// time. Each must succeed quietly and keep its own journal entry.
TEST_F(CliJournal, TwoClientsOfTheSameUserAtOnce)
{
    const QStringList before = myLots();
    QProcess a, b;
    start(a, sendArgs(QStringLiteral("122"), store));
    start(b, sendArgs(QStringLiteral("121"), store));
    const CliRun ra = finish(a);
    const CliRun rb = finish(b);
    EXPECT_EQ(ra.exitCode, 0) << qPrintable(ra.out + ra.err);
    EXPECT_EQ(rb.exitCode, 0) << qPrintable(rb.out + rb.err);
    EXPECT_TRUE(ra.err.isEmpty() && rb.err.isEmpty()) << qPrintable(ra.err + rb.err);
    EXPECT_EQ(myLots().size(), before.size() + 2);
    const QStringList lines = journalLines(store);
    ASSERT_EQ(lines.size(), 2);
    QSet<QString> numbers;
    for (const QString &l : lines) {
        EXPECT_EQ(l.split(QLatin1Char('\t')).value(4), QStringLiteral("accepted"));
        numbers.insert(l.split(QLatin1Char('\t')).value(3));
    }
    // The lot numbers in the journal must be exactly the NumLot values that the two runs printed.
    EXPECT_EQ(numbers, (QSet<QString>{line(ra, "NumLot"), line(rb, "NumLot")}));
    EXPECT_EQ(numbers.size(), 2);
}

// The snapshot is saved straight through DraftStore. The CLI's drafts command must then list it as
// one line.
TEST_F(CliJournal, DraftsAreListed)
{
    store::DraftSnapshot s;
    // The key's five fields come out first, in the same order. They are followed by 1 and 2, which
    // the listing derives from this snapshot of one lot with two columns.
    s.key = {QStringLiteral("trader"), 77, 12, 512, 11};
    s.columns = {"NAME_GOOD", "GRADE"};
    s.lots = {store::DraftLot{{QStringLiteral("Бензин"), QStringLiteral("АИ-92")}, {{QStringLiteral("Бензин"), QStringLiteral("АИ-95")}}, false, {}}};
    store::DraftStore(std::make_shared<store::LocalStore>(store)).save(s);
    const ProgramRun r = runCli({"drafts", "--store", store});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    ASSERT_EQ(r.outLines().size(), 1);
    EXPECT_EQ(r.outLines()[0].split(QLatin1Char('\t')).mid(0, 7),
              (QStringList{"trader", "77", "12", "512", "11", "1", "2"}));
}
