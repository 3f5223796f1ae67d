// Which lots of an editor are filed as they stand: a lot accepted stays so
// until it or one of its positions changes, is added to or loses one.
#include "EditorFixture.h"

#include "editor/SentLots.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Three lots, the first with two positions.
struct Lots {
    FormatGuard formats;
    TestHost host;
    TestTerms terms;
    TBidRowModel model{host, nullptr, &terms};
    // The same tracker TSentLots::of gives the sender in the journal tests, bound to this model.
    TSentLots &sent = TSentLots::of(model);
    Lots()
    {
        model.ApplyTemplate(makeTemplate({{"NAME_GOOD"}, {"id_good"}}), QVariant());
        for (const char *name : {"Бензин", "Мазут", "Дизельное топливо"})
            set(model.AddLot(), name);
        set(model.AddSubRow(lot(0)), "АИ-92");
        set(model.AddSubRow(lot(0)), "АИ-95");
    }
    void set(const QModelIndex &row, const char *name)
    {
        model.setValue(row, model.columnOf(u"NAME_GOOD"), QString::fromUtf8(name));
    }
    QModelIndex lot(int i) { return model.lot(i); }
    // Positions are sub-rows of the first lot only.
    QModelIndex position(int i) { return model.subRow(lot(0), i); }
};

TEST(SentLots, ALotStaysFiledUntilItOrAPositionChanges)
{
    const struct {
        const char *what;
        std::function<void(Lots &)> change;
        bool firstStillSent;
    } cases[] = {
        {"nothing", [](Lots &) {}, true},
        {"the lot's text", [](Lots &l) { l.set(l.lot(0), "Бензин АИ-98"); }, false},
        {"a position's text", [](Lots &l) { l.set(l.position(1), "АИ-98"); }, false},
        {"a position added", [](Lots &l) { l.model.AddSubRow(l.lot(0)); }, false},
        {"a position removed",
         [](Lots &l) {
             l.model.setFocusedRow(l.position(0));
             l.model.DelNode();
         },
         false},
        {"another lot changed", [](Lots &l) { l.set(l.lot(1), "Мазут М-100"); }, true},
        {"a lot added", [](Lots &l) { l.set(l.model.AddLot(), "Керосин"); }, true},
    };
    for (const auto &c : cases) {
        // A fresh set of lots per case, so the changes of earlier cases never add up.
        Lots l;
        ASSERT_EQ(l.sent.unsentCount(), 3) << c.what;
        l.sent.markAccepted(l.position(0), QStringLiteral("17"), 1); // a position's lot is the lot
        // Lot 2 is accepted as well, so the unsent count after a change is lotCount minus 1 or 2.
        // After "a lot added" it is 4 - 2 = 2, and after "a position removed" it is 3 - 1 = 2.
        l.sent.markAccepted(l.lot(2), QStringLiteral("18"), 2);
        EXPECT_TRUE(l.sent.isSent(l.lot(0))) << c.what;
        EXPECT_TRUE(l.sent.isSent(l.position(1))) << c.what;
        c.change(l);
        EXPECT_EQ(l.sent.isSent(l.lot(0)), c.firstStillSent) << c.what;
        if (c.firstStillSent)
            EXPECT_EQ(l.sent.acceptedLot(l.lot(0))->numLot, QStringLiteral("17")) << c.what;
        const int sent = (c.firstStillSent ? 1 : 0) + 1;
        EXPECT_EQ(l.sent.unsentCount(), l.model.lotCount() - sent) << c.what;
    }
}

TEST(SentLots, ALotDeletedLeavesTheOthersAsTheyWere)
{
    Lots l;
    l.sent.markAccepted(l.lot(0), QStringLiteral("17"), 1);
    l.sent.markAccepted(l.lot(1), QStringLiteral("18"), 2);
    l.model.setFocusedRow(l.lot(0));
    // Deleting lot 0 moves Мазут to index 0, and it must keep its "18", so the tracking follows
    // rows, not indexes. Only Дизельное топливо is then unsent.
    l.model.DelNode(); // the lot with its positions
    EXPECT_EQ(l.model.lotCount(), 2);
    EXPECT_TRUE(l.sent.isSent(l.lot(0))) << "Мазут, now first";
    EXPECT_EQ(l.sent.unsentCount(), 1) << "the deleted lot counts neither way";
}

} // namespace
