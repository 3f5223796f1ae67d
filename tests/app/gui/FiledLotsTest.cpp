// Which lots of an editor are filed as they stand: a lot accepted stays so
// until it or one of its positions changes, is added to or loses one.
#include "app/FiledLots.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;

namespace {

// Three lots, the first with two positions.
struct Lots {
    // Must stay declared before sent: members are built in declaration order, and TFiledLots is
    // handed the model, so reversing the two would give it a model not yet constructed.
    QStandardItemModel model;
    TFiledLots sent{model};
    // Lots at rows 0 to 2; only lot 0 has positions, at rows 0 and 1 beneath it.
    Lots()
    {
        for (const char *name : {"Бензин", "Мазут", "Дизельное топливо"})
            model.appendRow(new QStandardItem(QString::fromUtf8(name)));
        model.item(0)->appendRow(new QStandardItem(QStringLiteral("АИ-92")));
        model.item(0)->appendRow(new QStandardItem(QStringLiteral("АИ-95")));
    }
    QModelIndex lot(int i) { return model.index(i, 0); }
    // Looks only under lot 0, the one lot with positions.
    QModelIndex position(int i) { return model.index(i, 0, lot(0)); }
};

TEST(FiledLots, ALotStaysFiledUntilItOrAPositionChanges)
{
    const struct {
        const char *what;
        std::function<void(Lots &)> change;
        bool firstStillSent;
    } cases[] = {
        {"nothing", [](Lots &) {}, true},
        {"the lot's text", [](Lots &l) { l.model.setData(l.lot(0), QStringLiteral("Бензин АИ-98")); }, false},
        {"a position's text", [](Lots &l) { l.model.setData(l.position(1), QStringLiteral("АИ-98")); }, false},
        {"a position added", [](Lots &l) { l.model.item(0)->appendRow(new QStandardItem(QStringLiteral("АИ-98"))); }, false},
        {"a position removed", [](Lots &l) { l.model.item(0)->removeRow(0); }, false},
        {"another lot changed", [](Lots &l) { l.model.setData(l.lot(1), QStringLiteral("Мазут М-100")); }, true},
        {"a lot added", [](Lots &l) { l.model.appendRow(new QStandardItem(QStringLiteral("Керосин"))); }, true},
        {"a lot inserted above", [](Lots &l) { l.model.insertRow(0, new QStandardItem(QStringLiteral("Керосин"))); }, true},
    };
    // A fresh set of lots per case keeps one change from reaching the next; lot 0 is filed through
    // a position, lot 2 directly.
    for (const auto &c : cases) {
        Lots l;
        ASSERT_EQ(l.sent.unsentCount(), 3) << c.what;
        l.sent.markSent(l.position(0)); // a position's lot is the lot
        l.sent.markSent(l.lot(2));
        EXPECT_TRUE(l.sent.isSent(l.lot(0))) << c.what;
        const int lots = l.model.rowCount();
        c.change(l);
        // A row inserted above pushes the original first lot to row 1, so when row 0 holds the
        // inserted name the check follows the lot down.
        const QModelIndex first = l.model.index(0, 0).data() == QStringLiteral("Керосин") ? l.model.index(1, 0)
                                                                                           : l.model.index(0, 0);
        EXPECT_EQ(l.sent.isSent(first), c.firstStillSent) << c.what;
        // Lot 2 is never touched and stays filed; lot 0 is filed only if the case says so. After
        // an appended lot there are 4 rows and 2 filed, so 2 are unsent.
        const int sent = (c.firstStillSent ? 1 : 0) + 1;
        EXPECT_EQ(l.sent.unsentCount(), l.model.rowCount() - sent) << c.what << " of " << lots;
    }
}

TEST(FiledLots, ALotDeletedOrTheRowsReplacedLeaveNothingFiled)
{
    Lots l;
    l.sent.markSent(l.lot(0));
    l.sent.markSent(l.lot(1));
    // Removing row 0 drops filed lot 0 and moves filed lot 1 up to row 0; of the two rows left,
    // only the last is unfiled.
    l.model.removeRow(0);
    EXPECT_EQ(l.sent.unsentCount(), 1) << "the deleted lot counts neither way";
    EXPECT_TRUE(l.sent.isSent(l.lot(0)));
    // Nothing filed before the clear carries over, so the row appended afterwards counts as
    // unsent.
    l.model.clear();
    EXPECT_EQ(l.sent.unsentCount(), 0);
    l.model.appendRow(new QStandardItem(QStringLiteral("Бензин")));
    EXPECT_EQ(l.sent.unsentCount(), 1);
}

} // namespace
