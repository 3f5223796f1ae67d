// A large lot file loads into the editor a slice at a time under a progress
// bar that can stop it: offscreen, against the local exchange's oil template.
#include "../EditorFixture.h"

#include "editor/gui/LotFileCommands.h"
#include "editor/gui/UUniForm.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

constexpr int kLots = 100;
constexpr int kLinesPerLot = 100;

class LotFileLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetServiceBase(sharedExchange().baseUrl());
        CurrentSessionType() = 1;
        form.resize(900, 400);
        form.Create(11, 1);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // 10,000 lines: 100 lots of 99 positions each.
        QStringList file{QStringLiteral("lot;NAME_GOOD;BASE_GOOD;ADD_TERMS")};
        for (int i = 1; i <= kLots; ++i) {
            file.append(QStringLiteral("%1;Бензин автомобильный;1;лот %1").arg(i));
            for (int p = 1; p < kLinesPerLot; ++p)
                file.append(QStringLiteral("%1;;;позиция %2").arg(i).arg(p));
        }
        path = dir.filePath(QStringLiteral("lots.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.join(QStringLiteral("\r\n")).toUtf8());
    }
    void TearDown() override { CurrentSessionType() = QVariant(); }

    TBidRowModel &rows() { return form.rows(); }
    QProgressDialog *progress()
    {
        return form.findChild<QProgressDialog *>(QStringLiteral("lots_load_Progress"));
    }
    // Every lot in the editor came whole: its own line and its position.
    void expectWholeLots()
    {
        for (int l = 0; l < rows().lotCount(); ++l) {
            const QModelIndex lot = rows().lot(l);
            EXPECT_EQ(variantToText(rows().value(lot, u"ADD_TERMS")), QStringLiteral("лот %1").arg(l + 1));
            ASSERT_EQ(rows().subRowCount(lot), kLinesPerLot - 1) << "lot " << l;
            EXPECT_EQ(variantToText(rows().value(rows().subRow(lot, kLinesPerLot - 2), u"ADD_TERMS")),
                      QStringLiteral("позиция %1").arg(kLinesPerLot - 1));
        }
    }

    FormatGuard formats;
    MessageBoxRecorder boxes;
    Tdata_Mod dm;
    TestHost host;
    TestTerms terms;
    TUniForm form{host, dm, &terms};
    QTemporaryDir dir;
    QString path;
};

} // namespace

// Escape on the bar part way: the lots taken so far stay, whole; the lot
// some of whose positions had not been read yet is taken back; the report says how
// many lots were taken. The window answered all along: a timer of its event
// loop kept firing and saw the bar move.
TEST_F(LotFileLoad, CancelledPartWayKeepsWholeLotsAndSaysHowMany)
{
    int ticks = 0;
    int seenAt = -1;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++ticks;
        QProgressDialog *bar = progress();
        if (!bar || seenAt >= 0 || bar->value() < 1500)
            return;
        seenAt = bar->value();
        ASSERT_EQ(bar->maximum(), 10000);
        QTest::keyClick(bar, Qt::Key_Escape);
    });
    watcher.start();
    QString report;
    ASSERT_TRUE(LoadLotsFromFile(form, path, report));
    watcher.stop();

    ASSERT_GE(seenAt, 1500) << "the bar was seen moving";
    EXPECT_GT(ticks, 10) << "the event loop ran during the load";
    const int lots = rows().lotCount();
    EXPECT_GT(lots, 0);
    EXPECT_LT(lots * kLinesPerLot, 10000);
    EXPECT_LE(lots * kLinesPerLot, seenAt) << "the lot being read when stopped was taken back";
    expectWholeLots();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Загрузка прервана. Загружено лотов: %1 (строк: %2)")
                                      .arg(lots)
                                      .arg(kLinesPerLot * lots)))
        << qPrintable(report);
    EXPECT_FALSE(progress() && progress()->isVisible());
}

TEST_F(LotFileLoad, TenThousandLinesLoadWhole)
{
    int highest = 0;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QProgressDialog *bar = progress())
            highest = std::max(highest, bar->value());
    });
    watcher.start();
    QString report;
    ASSERT_TRUE(LoadLotsFromFile(form, path, report));
    watcher.stop();
    EXPECT_TRUE(report.isEmpty()) << qPrintable(report.left(500));
    ASSERT_EQ(rows().lotCount(), kLots);
    expectWholeLots();
    EXPECT_GT(highest, 0) << "the bar showed the progress";
    EXPECT_FALSE(progress() && progress()->isVisible());
}
