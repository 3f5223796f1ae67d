#pragma once

// The editor's grid and its fixed band show every row in sight at one top
// and one height, selected in both or in neither.

#include "editor/gui/UUniForm.h"

#include <QApplication>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace tramelo::test {

inline void expectGridInStep(TUniForm &form, const char *when)
{
    QApplication::processEvents();
    TUniTree *tree = form.cxTreeList1;
    TUniTree *band = tree->frozenView();
    ASSERT_NE(band, nullptr) << when;
    // A cell of the grid right of the band, wherever the grid is scrolled.
    const int x = band->width() + 5;
    int seen = 0;
    for (int y = 0; y < tree->viewport()->height(); ++y) {
        const QModelIndex cell = tree->indexAt(QPoint(x, y));
        if (!cell.isValid())
            continue;
        const QModelIndex row = cell.siblingAtColumn(0);
        const QRect inGrid = tree->visualRect(cell);
        const QRect inBand = band->visualRect(row);
        const int n = form.rows().absoluteIndex(row);
        EXPECT_EQ(inBand.top(), inGrid.top()) << when << ", row " << n;
        EXPECT_EQ(inBand.height(), inGrid.height()) << when << ", row " << n;
        EXPECT_EQ(tree->selectionModel()->isSelected(cell), tree->selectionModel()->isSelected(row))
            << when << ", row " << n;
        y = inGrid.bottom();
        ++seen;
    }
    EXPECT_GT(seen, 0) << when;
}

} // namespace tramelo::test
