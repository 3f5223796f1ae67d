// The local store: opening (fresh, damaged, unavailable) and its file
// modes, the journal's entries and outcomes, lots that may or may not be
// filed, the paged list model, drafts' values, and comparing a sent lot with
// a filed one.
#include "store/Drafts.h"
#include "store/JournalModel.h"
#include "store/LotContent.h"
#include "store/ProcessIdentity.h"
#include "store/SendJournal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tramelo::store;

namespace {

#ifndef _WIN32
// Returns only the nine permission bits, so 0600 compares directly; a path that cannot be stat'ed
// gives -1, which fails every mode check instead of passing by chance.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
#endif

// Builds one pending lot entry for trader 77 and firm 12, the numbers the queries below use.
// dataArr pairs field codes with values, so goodSize is 8. The fingerprint covers bid type, field
// names, data and 13 empty delivery terms, so two entries with the same grade share a fingerprint.
JournalEntry lotEntry(int session, const QString &grade, int trader = 77)
{
    JournalEntry e;
    e.trader = trader;
    e.firm = 12;
    e.session = session;
    e.bidType = 11;
    e.marketType = 1;
    e.fields = {{"101", "NAME_GOOD", "Товар"}, {"102", "GRADE", "Марка"}, {"103", "LOT_VALUE", "Количество"},
                {"104", "id_good", "id_good"}};
    e.dataArr = {"101", "Бензин", "102", grade, "103", "120", "104", "5"};
    e.uslPostArr = QStringList(13);
    e.goodsNumber = 1;
    e.goodSize = int(e.dataArr.size());
    e.fingerprint = LotFingerprint(e.bidType, e.fieldNames(), e.dataArr, e.uslPostArr);
    return e;
}

} // namespace

TEST(LocalStore, FreshDamagedAndUnavailable)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new/sub/store.sqlite"));
    {
        // The parent folders new/sub do not exist yet. Opening must create them, and an empty
        // notice means there is nothing to tell the user.
        LocalStore s(fresh);
        ASSERT_TRUE(s.isOpen()) << qPrintable(s.notice());
        EXPECT_TRUE(s.notice().isEmpty());
        // A second LocalStore is opened on the same file while the first is still open.
        SendJournal j(std::make_shared<LocalStore>(fresh));
        JournalEntry e = lotEntry(512, "АИ-92");
        ASSERT_TRUE(j.begin(e));
    }

    // There are two kinds of damage: plain text, and a valid SQLite header with garbage after it,
    // so the damage shows only past the first 16 bytes.
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"not a database", QByteArray("this is a text file, not a database\n").repeated(200)},
        {"a database header on garbage", QByteArray("SQLite format 3\0", 16) + QByteArray(8192, '\x7f')},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".sqlite");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // Opening a damaged file moves it aside, starts an empty store at the same path and names
        // the moved file in the notice.
        LocalStore s(path);
        ASSERT_TRUE(s.isOpen()) << "a new store is started";
        ASSERT_FALSE(s.movedTo().isEmpty());
        EXPECT_TRUE(s.notice().contains(s.movedTo())) << qPrintable(s.notice());
        EXPECT_TRUE(s.notice().contains(QStringLiteral("повреждён")));
        QFile moved(s.movedTo());
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), c.bytes) << "the old file is kept as it was";
        // After the recovery, the original path takes journal writes again.
        SendJournal j(std::make_shared<LocalStore>(path));
        JournalEntry e = lotEntry(512, "АИ-92");
        EXPECT_TRUE(j.begin(e));
    }

    // A folder that cannot be made: a file stands where it should be.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent "blocker" is a regular file, so the folder for the store cannot be created.
    const QString impossible = dir.filePath(QStringLiteral("blocker/store.sqlite"));
    SendJournal j(std::make_shared<LocalStore>(impossible));
    EXPECT_FALSE(j.store().isOpen());
    JournalEntry e = lotEntry(512, "АИ-92");
    EXPECT_FALSE(j.begin(e)) << "nothing written, and no exception";
    const QString warning = j.takeWarning();
    EXPECT_TRUE(warning.contains(QStringLiteral("недоступен"))) << qPrintable(warning);
    // The && evaluates begin first, then takeWarning. The first takeWarning emptied the warning,
    // and a second failed begin does not raise it again.
    EXPECT_TRUE(j.begin(e) == false && j.takeWarning().isEmpty()) << "told once";
}

TEST(LocalStore, FilesAreTheUsersAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no POSIX file modes: the store lies in the user's profile "
                    "(%LOCALAPPDATA%), whose access control list already keeps it to the user";
#else
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new/sub/store.sqlite"));
    SendJournal j(std::make_shared<LocalStore>(fresh));
    JournalEntry e = lotEntry(512, "АИ-92");
    ASSERT_TRUE(j.begin(e));
    // The file, its folder and the write-ahead log are each checked, because all three hold the
    // store's data.
    EXPECT_EQ(modeOf(fresh), 0600) << "the file is the user's alone";
    EXPECT_EQ(modeOf(QFileInfo(fresh).absolutePath()), 0700);
    EXPECT_EQ(modeOf(fresh + "-wal"), 0600) << "the write-ahead log too";
#endif
}

TEST(SendJournal, EntriesOutcomesAndWhatMayBeFiled)
{
    QTemporaryDir dir;
    SendJournal j(std::make_shared<LocalStore>(dir.filePath(QStringLiteral("s.sqlite"))));

    // Five entries are made in total. Accepted (lot "7") and the three АИ-95 sends are in session
    // 512; otherSession is in 513.
    JournalEntry accepted = lotEntry(512, "АИ-92");
    ASSERT_TRUE(j.begin(accepted));
    ASSERT_TRUE(j.finish(accepted.id, JournalOutcome::Accepted, {}, QStringLiteral("7")));

    JournalEntry unknown = lotEntry(512, "АИ-95");
    ASSERT_TRUE(j.begin(unknown));
    ASSERT_TRUE(j.finish(unknown.id, JournalOutcome::Unknown, QStringLiteral("The connection with the server was reset")));

    // Pending in this (running) process: a send under way, not a lost one.
    JournalEntry underWay = lotEntry(512, "АИ-95");
    ASSERT_TRUE(j.begin(underWay));
    // Pending in a process that has ended: it may have left or not.
    JournalEntry orphan = lotEntry(512, "АИ-95");
    ASSERT_TRUE(j.begin(orphan));
    {
        auto &c = j.store().connection();
        // Rewrites the orphan's owner directly in the table. It keeps the first colon-separated
        // part of this process's identity and replaces the rest, so the journal sees it as left by
        // another process.
        Statement s = c.prepare("UPDATE journal SET owner = ? WHERE id = ?");
        const QStringList mine = currentProcessIdentity().split(':');
        s.bind(1, mine[0] + QStringLiteral(":999999999:1")).bind(2, orphan.id);
        s.run();
    }
    JournalEntry otherSession = lotEntry(513, "АИ-95");
    ASSERT_TRUE(j.begin(otherSession));
    ASSERT_TRUE(j.finish(otherSession.id, JournalOutcome::Unknown, {}));

    QList<qint64> ids;
    for (const JournalEntry &e : j.unresolved(77, 12, 512, unknown.fingerprint))
        ids.append(e.id);
    // Only the Unknown send and the orphan match, in ascending id. Accepted has its outcome,
    // underWay belongs to this live process, and otherSession is in session 513.
    EXPECT_EQ(ids, (QList<qint64>{unknown.id, orphan.id}));
    EXPECT_TRUE(j.unresolved(77, 12, 512, accepted.fingerprint).isEmpty());
    EXPECT_TRUE(j.unresolved(78, 12, 512, unknown.fingerprint).isEmpty()) << "another trader's sends are his";
    // Without a session the result is unknown, orphan and otherSession, which is 3.
    EXPECT_EQ(j.unresolved(77, 12).size(), 3) << "every session";
    // Only finished sends that carry a lot number count; here that is the accepted one's "7".
    EXPECT_EQ(j.knownLotNumbers(77, 512), QSet<QString>{QStringLiteral("7")});

    const auto read = j.entry(unknown.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dataArr, unknown.dataArr);
    EXPECT_EQ(read->fields.size(), 4);
    // positions() keys values by the lower-case field name, so GRADE reads back as "grade".
    EXPECT_EQ(read->positions().value(0).value(QStringLiteral("grade")), QStringLiteral("АИ-95"));
    EXPECT_EQ(read->outcome, JournalOutcome::Unknown);

    JournalFilter f;
    f.session = 512;
    // Session 512 holds accepted, unknown, underWay and orphan, which is 4. Restricting to Unknown
    // and Accepted leaves 2.
    EXPECT_EQ(j.count(f), 4);
    f.outcomes = {JournalOutcome::Unknown, JournalOutcome::Accepted};
    EXPECT_EQ(j.count(f), 2);
    const QList<JournalEntry> page = j.page(f, 0, 10);
    ASSERT_EQ(page.size(), 2);
    // unknown was begun after accepted, so it has the larger id and comes first.
    EXPECT_EQ(page[0].id, unknown.id) << "newest first";
    JournalFilter days;
    // A start date of tomorrow excludes everything. Today for both bounds includes all 5 entries,
    // since every one was written today.
    days.from = QDate::currentDate().addDays(1);
    EXPECT_EQ(j.count(days), 0);
    days.from = QDate::currentDate();
    days.to = QDate::currentDate();
    EXPECT_EQ(j.count(days), 5);
}

TEST(JournalModel, ReadsPagesAsTheListAsks)
{
    QTemporaryDir dir;
    auto j = std::make_shared<SendJournal>(std::make_shared<LocalStore>(dir.filePath(QStringLiteral("s.sqlite"))));
    // Three full pages plus 17 rows, so the last page is a partial one.
    const int n = 3 * TJournalModel::kPageRows + 17;
    // The writes run inside one transaction, so the many inserts commit once.
    j->store().connection().exec("BEGIN");
    for (int i = 0; i < n; ++i) {
        JournalEntry e = lotEntry(500 + i % 3, QStringLiteral("марка %1").arg(i));
        ASSERT_TRUE(j->begin(e));
        // Every tenth send stays Unknown, and each send's lot number is its loop index.
        j->finish(e.id, i % 10 == 0 ? JournalOutcome::Unknown : JournalOutcome::Accepted, {}, QString::number(i));
    }
    j->store().connection().exec("COMMIT");

    TJournalModel model(j);
    EXPECT_EQ(model.rowCount(), n);
    // Row 0 is the newest send (i = n-1); the last row is i = 0.
    EXPECT_EQ(model.data(model.index(0, TJournalModel::LotColumn)).toString(), QString::number(n - 1));
    EXPECT_EQ(model.data(model.index(n - 1, TJournalModel::LotColumn)).toString(), QStringLiteral("0"));
    // i = 0 was finished as Unknown, so the model flags it as unresolved.
    EXPECT_TRUE(model.data(model.index(n - 1, 0), TJournalModel::UnresolvedRole).toBool());
    EXPECT_EQ(model.data(model.index(n - 1, TJournalModel::OutcomeColumn)).toString(), QStringLiteral("исход неизвестен"));
    const auto whole = model.entryAt(n - 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->positions().value(0).value(QStringLiteral("grade")), QStringLiteral("марка 0"));

    JournalFilter f;
    f.outcomes = {JournalOutcome::Unknown};
    f.session = 500;
    model.setFilter(f);
    int expected = 0;
    for (int i = 0; i < n; ++i)
        expected += (i % 10 == 0 && i % 3 == 0) ? 1 : 0;
    EXPECT_EQ(model.rowCount(), expected);
}

TEST(Drafts, ValuesComeBackWithTheirTypes)
{
    DraftSnapshot s;
    s.key = {QStringLiteral("trader"), 77, 12, 512, 11};
    s.columns = {"NAME_GOOD", "START_PRICE", "id_good", "DELIVERY_DATE_BEGIN", "BASE_GOOD", "ADD_TERMS"};
    s.termsFields = {"id_good", "prepayment", "prepayment_date"};
    DraftLot l;
    // The lot row holds one value of each kind: text, double, int, date, bool and a null QVariant.
    l.lot = {QStringLiteral("Бензин"), 2400.5, 5, QDate(2027, 3, 15), true, QVariant()};
    // 0.1+0.2 is not exactly 0.3, and 2^40 exceeds 32 bits. Each must come back exactly, and the
    // empty string must stay distinct from the null.
    l.subRows = {{QStringLiteral("Бензин"), 0.1 + 0.2, qlonglong(1) << 40, QVariant(), false, QStringLiteral("")}};
    l.collapsed = true;
    l.terms = {5, 30, QStringLiteral("15.03.2027")};
    s.lots = {l};
    const auto back = DecodeDraft(EncodeDraft(s));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->lots.size(), 1);
    const DraftLot &b = back->lots[0];
    EXPECT_EQ(back->columns, s.columns);
    EXPECT_TRUE(b.collapsed);
    // Both the value and its type id must survive, so for example 5 must not come back as a double
    // 5.0.
    for (int i = 0; i < l.lot.size(); ++i) {
        EXPECT_EQ(b.lot[i], l.lot[i]) << i;
        EXPECT_EQ(b.lot[i].typeId(), l.lot[i].typeId()) << i;
    }
    EXPECT_EQ(b.subRows[0][1].toDouble(), 0.1 + 0.2) << "doubles exactly";
    EXPECT_EQ(b.subRows[0][2].toLongLong(), qlonglong(1) << 40);
    EXPECT_TRUE(b.subRows[0][3].isNull());
    EXPECT_EQ(b.subRows[0][5].typeId(), QMetaType::QString) << "an empty text is not a null";
    EXPECT_EQ(b.terms, l.terms);

    QTemporaryDir dir;
    DraftStore store(std::make_shared<LocalStore>(dir.filePath(QStringLiteral("s.sqlite"))));
    store.save(s);
    ASSERT_EQ(store.list().size(), 1);
    // The count is the lot row plus its single sub-row.
    EXPECT_EQ(store.list()[0].rows, 2);
    EXPECT_TRUE(store.load(s.key));
    // Listing for number 78 returns nothing, because the draft was saved under 77.
    EXPECT_TRUE(store.list(78).isEmpty());
    s.lots.clear();
    store.save(s);
    // Saving the same key with no lots removes the stored draft.
    EXPECT_TRUE(store.list().isEmpty()) << "a draft without lots goes";
}

TEST(LotContent, SentLotAgainstFiledRows)
{
    // Each sent position pairs codes "1".."7" with values, 14 strings per position. The first
    // position's price is written with a decimal comma.
    const QStringList names = {"NAME_GOOD", "GRADE", "LOT_VALUE", "START_PRICE", "SUM_NDS", "num_lot", "id_good"};
    const auto sent = [&](const QString &grade2, const QString &numLot = {}) {
        return NamedPositions(names, {"1", "Бензин", "2", "АИ-92", "3", "120", "4", "2400,5", "5", "480,1", "6", numLot, "7", "9",
                                      "1", "Бензин", "2", grade2, "3", "50", "4", "2300", "5", "", "6", numLot, "7", ""});
    };
    using Row = QHash<QString, QVariant>;
    // SUM_NDS (999.0) differs from the sent 480,1, yet the cases still expect a match because it
    // is not among the compared fields. "2400,5" and 2400.5 must also compare equal.
    const Row lotRow{{"ID_GOOD", 4501}, {"NUM_LOT", "12"}, {"NAME_GOOD", "Бензин"}, {"GRADE", "АИ-92"},
                     {"LOT_VALUE", 120.0}, {"START_PRICE", 2400.5}, {"SUM_NDS", 999.0}, {"NAME_GROUP", "Нефтепродукты"}};
    const Row subRow{{"ID_GOOD", 4502}, {"NUM_LOT", "12"}, {"NAME_GOOD", "Бензин"}, {"GRADE", "АИ-95"},
                     {"LOT_VALUE", 50.0}, {"START_PRICE", 2300.0}, {"SUM_NDS", QVariant()}, {"NAME_GROUP", "Нефтепродукты"}};

    const struct {
        const char *name;
        QList<NamedPosition> sent;
        QList<Row> filed;
        bool same;
    } cases[] = {
        {"same lot, amounts as numbers and texts", sent("АИ-95"), {lotRow, subRow}, true},
        {"sub-lots in another order", sent("АИ-95"), {subRow, lotRow}, true},
        {"another grade in a sub-lot", sent("АИ-98"), {lotRow, subRow}, false},
        {"a position missing", sent("АИ-95"), {lotRow}, false},
        {"a change of lot 12 found as 12", sent("АИ-95", "12"), {lotRow, subRow}, true},
        {"a change of lot 11 is not lot 12", sent("АИ-95", "11"), {lotRow, subRow}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ContentMatch m = CompareFiledLot(c.sent, c.filed);
        EXPECT_TRUE(m.decidable);
        EXPECT_EQ(m.same, c.same);
        EXPECT_EQ(m.compared, (QStringList{"grade", "lot_value", "name_good", "start_price"}))
            << "the exchange's own numbers and identifiers are left out";
    }
    // Only name_good is shared with this row, which is too little to decide.
    const ContentMatch few = CompareFiledLot(sent("АИ-95"), {Row{{"NAME_GOOD", "Бензин"}, {"ID_GOOD", 1}}});
    EXPECT_FALSE(few.decidable) << "one field in common cannot tell lots apart";

    // Index 13 is the value for code "7" (id_good); index 7 is START_PRICE's value.
    const QStringList arr = {"1", "Бензин", "2", "АИ-92", "3", "120", "4", "2400,5", "5", "", "6", "", "7", "9"};
    QStringList otherRowId = arr;
    otherRowId[13] = "31";
    QStringList otherPrice = arr;
    otherPrice[7] = "2400,6";
    // Changing id_good leaves the fingerprint unchanged. Changing the price, a delivery term or
    // the bid type each changes it.
    const QString fp = LotFingerprint(11, names, arr, QStringList(13));
    EXPECT_EQ(fp, LotFingerprint(11, names, otherRowId, QStringList(13))) << "the editor's row identifier differs between runs";
    EXPECT_NE(fp, LotFingerprint(11, names, otherPrice, QStringList(13)));
    QStringList terms(13);
    terms[1] = "100";
    EXPECT_NE(fp, LotFingerprint(11, names, arr, terms));
    EXPECT_NE(fp, LotFingerprint(12, names, arr, QStringList(13)));
}
