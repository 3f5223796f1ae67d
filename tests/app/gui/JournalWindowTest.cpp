// "Журнал отправки" offscreen over a journal of its own: the filters, the
// entries whose outcome is unknown standing out, an entry opened with the
// fields as sent, and the export to CSV.
#include "app/gui/JournalWindow.h"
#include "store/JournalModel.h"
#include "support/MessageBoxRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::store;

namespace {

// Each test gets its own temporary folder, a journal over a SQLite file in it, and three finished
// entries.
class JournalWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal = std::make_shared<SendJournal>(std::make_shared<LocalStore>(dir.filePath(QStringLiteral("s.sqlite"))));
        // Oldest first: accepted in 512, unknown in 512, refused in 513 two days later.
        add(512, QDateTime::currentDateTimeUtc().addDays(-2), JournalOutcome::Accepted, {}, QStringLiteral("4711"));
        add(512, QDateTime::currentDateTimeUtc().addDays(-2), JournalOutcome::Unknown,
            QStringLiteral("Соединение разорвано"));
        add(513, QDateTime::currentDateTimeUtc(), JournalOutcome::Refused, QStringLiteral("Сессия; закрыта"));
    }

    // Writes one entry in two steps: begin records it, then finish gives that entry's id its
    // outcome, reply text and lot number. If either step fails, the ASSERT records the failure and
    // skips the rest of add, not the rest of the test.
    void add(int session, const QDateTime &time, JournalOutcome outcome, const QString &message,
             const QString &numLot = {})
    {
        JournalEntry e;
        e.time = time;
        e.trader = 77;
        e.firm = 12;
        e.session = session;
        e.bidType = 11;
        e.direction = QStringLiteral("продажа");
        // Captions: one from the editor's template, one kept with the entry, one with neither.
        e.fields = {{QStringLiteral("101"), QStringLiteral("NAME_GOOD"), QString()},
                    {QStringLiteral("102"), QStringLiteral("LOT_VALUE"), QStringLiteral("Количество")},
                    {QStringLiteral("103"), QStringLiteral("STAT_CODE_1"), QString()},
                    {QStringLiteral("104"), QStringLiteral("NOTE"), QString()}};
        // Pairs of field code and value, four fields per position and two positions. Field 104 is
        // empty in both, which makes it the field the entry dialog leaves out.
        e.dataArr = {"101", "Бензин АИ-92", "102", "20", "103", "1101", "104", "",
                     "101", "Бензин АИ-95", "102", "5",  "103", "1102", "104", ""};
        e.uslPostArr = {"1", "100", "", ""};
        // One fingerprint per session, so both 512 entries share it.
        e.fingerprint = QStringLiteral("fp%1").arg(session);
        ASSERT_TRUE(journal->begin(e));
        ASSERT_TRUE(journal->finish(e.id, outcome, message, numLot));
    }

    // Reads the text the list shows, after its filtering and ordering.
    QString cell(int row, int column) const
    {
        return window->list()->model()->index(row, column).data().toString();
    }

    // Declared first so it is destroyed last: the window and the journal using the file in it go
    // before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<SendJournal> journal;
    std::unique_ptr<TJournalWindow> window;
};

TEST_F(JournalWindowTest, FiltersAndUnknownEntriesStandOut)
{
    window = std::make_unique<TJournalWindow>(journal);
    window->show();
    QAbstractItemModel *m = window->list()->model();
    ASSERT_EQ(m->rowCount(), 3);
    // Newest first puts 513 at row 0. The test relies on the unknown 512 entry, written second,
    // sorting above the accepted one at row 2.
    EXPECT_EQ(cell(0, TJournalModel::SessionColumn), QStringLiteral("513")) << "newest first";

    // The unknown one: colour, bold and a mark; the others plain.
    const QModelIndex unknown = m->index(1, TJournalModel::OutcomeColumn);
    EXPECT_EQ(unknown.data().toString(), TJournalWindow::kUnresolvedMark + QStringLiteral("исход неизвестен"));
    EXPECT_TRUE(unknown.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(unknown.data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(m->index(1, TJournalModel::TimeColumn).data(Qt::FontRole).value<QFont>().bold()) << "the whole row";
    for (const int row : {0, 2}) {
        const QModelIndex plain = m->index(row, TJournalModel::OutcomeColumn);
        EXPECT_FALSE(plain.data().toString().startsWith(TJournalWindow::kUnresolvedMark)) << row;
        EXPECT_FALSE(plain.data(Qt::FontRole).value<QFont>().bold()) << row;
        EXPECT_FALSE(plain.data(Qt::ForegroundRole).isValid()) << row;
    }

    // A filter narrows the list as soon as it is set. "From today" keeps only 513, written now;
    // "to yesterday" keeps the two 512 entries from two days ago. Session 513 with "accepted"
    // leaves nothing, since 513 was refused, which shows that filters combine.
    const struct {
        const char *what;
        std::function<void()> set;
        QStringList sessions;
    } cases[] = {
        {"session typed", [&] { QTest::keyClicks(window->sessionEdit(), QStringLiteral("512")); }, {"512", "512"}},
        {"outcome unknown",
         [&] { window->outcomeCombo()->setCurrentIndex(window->outcomeCombo()->findText(QStringLiteral("исход неизвестен"))); },
         {"512"}},
        {"from today", [&] { window->fromEdit()->setDate(QDate::currentDate()); }, {"513"}},
        {"to yesterday", [&] { window->toEdit()->setDate(QDate::currentDate().addDays(-1)); }, {"512", "512"}},
        {"accepted in 513",
         [&] {
             window->sessionEdit()->setText(QStringLiteral("513"));
             window->outcomeCombo()->setCurrentIndex(window->outcomeCombo()->findText(QStringLiteral("принята")));
         },
         {}},
    };
    // Every case starts unfiltered: an empty session, the first outcome choice and both dates at
    // their minimum; the ASSERT confirms this by seeing all three rows.
    for (const auto &c : cases) {
        window->sessionEdit()->clear();
        window->outcomeCombo()->setCurrentIndex(0);
        window->fromEdit()->setDate(window->fromEdit()->minimumDate());
        window->toEdit()->setDate(window->toEdit()->minimumDate());
        ASSERT_EQ(m->rowCount(), 3) << c.what;
        c.set();
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r)
            shown.append(cell(r, TJournalModel::SessionColumn));
        EXPECT_EQ(shown, c.sessions) << c.what;
    }
}

TEST_F(JournalWindowTest, EnterOpensTheEntryWithTheFieldsAsSent)
{
    window = std::make_unique<TJournalWindow>(journal);
    // Gives a caption only for NAME_GOOD of bid type 11, the type every entry has; other fields
    // fall back to the kept caption or the field's name.
    window->templateCaption = [](int bidType, const QString &name) {
        return bidType == 11 && name == QStringLiteral("NAME_GOOD") ? QStringLiteral("Наименование товара") : QString();
    };
    window->show();
    window->list()->setFocus();
    // Row 1 is the 512 entry whose outcome is unknown.
    window->list()->setCurrentIndex(window->list()->model()->index(1, 0));
    QStringList captions, lot, second;
    QString summary;
    // The dialog is modal, so the key click below returns only once the dialog closes. This timer,
    // queued first, runs inside the dialog's own event loop, reads the table and rejects the
    // dialog.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TJournalEntryDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTableWidget *t = d->fieldsTable();
        // Column 0 holds the captions; columns 1 and 2 hold the values of the first and second
        // position.
        for (int r = 0; r < t->rowCount(); ++r) {
            captions.append(t->item(r, 0)->text());
            lot.append(t->item(r, 1)->text());
            second.append(t->item(r, 2)->text());
        }
        summary = d->summary()->toPlainText();
        d->reject();
    });
    QTest::keyClick(window->list(), Qt::Key_Return);
    // The template's caption, the one kept with the entry, the field's name;
    // a field empty in every position is left out.
    EXPECT_EQ(captions, (QStringList{"Наименование товара", "Количество", "STAT_CODE_1"}));
    EXPECT_EQ(lot, (QStringList{"Бензин АИ-92", "20", "1101"}));
    EXPECT_EQ(second, (QStringList{"Бензин АИ-95", "5", "1102"}));
    EXPECT_TRUE(summary.contains(QStringLiteral("Сессия: 512"))) << qPrintable(summary);
    EXPECT_TRUE(summary.contains(QStringLiteral("Исход: ⚠ исход неизвестен"))) << qPrintable(summary);
    EXPECT_TRUE(summary.contains(QStringLiteral("Ответ: Соединение разорвано"))) << qPrintable(summary);
}

TEST_F(JournalWindowTest, ExportsWhatTheFilterShows)
{
    test::MessageBoxRecorder boxes;
    window = std::make_unique<TJournalWindow>(journal);
    // Typing the session narrows the list first, so the export holds only the 513 entry.
    QTest::keyClicks(window->sessionEdit(), QStringLiteral("513"));
    const QString path = dir.filePath(QStringLiteral("журнал.csv"));
    ASSERT_TRUE(window->exportCsv(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A header line plus one row; empty parts are skipped so that a trailing newline does not
    // count as a line.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join(u'|'));
    // The semicolon separates fields, so a reply containing one must be quoted.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(";513;"))) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"Сессия; закрыта\""))) << qPrintable(lines[1]);

    // A folder that is not there: said in Russian, nothing written.
    EXPECT_FALSE(window->exportCsv(dir.filePath(QStringLiteral("нет/журнал.csv"))));
    // Exactly one box is shown for the failed write.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("Не удалось записать файл"))) << qPrintable(boxes.lastText());
}

} // namespace
