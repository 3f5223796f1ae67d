#pragma once

// Whether widgets show their texts whole: header captions, list entries.
// For the widget tests.

#include "platform/gui/FullTextToolTips.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyle>

#include <gtest/gtest.h>

namespace tramelo::test {

// Every shown section of a horizontal header shows its caption whole,
// wrapped at blanks where the header wraps.
inline testing::AssertionResult captionsShownWhole(const QHeaderView *header)
{
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const bool wrap = (int(header->defaultAlignment()) & Qt::TextWordWrap) != 0;
    QStringList cut;
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s))
            continue;
        const QString caption = header->model()->headerData(s, Qt::Horizontal).toString();
        const QRect room(0, 0, header->sectionSize(s) - 2 * margin, header->height() - 2 * margin);
        if (!textShownWhole(header->font(), caption, room, wrap))
            cut << QStringLiteral("%1 (%2x%3)").arg(caption).arg(header->sectionSize(s)).arg(header->height());
    }
    if (cut.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "cut captions: " << qPrintable(cut.join(QStringLiteral(", ")));
}

// Every entry of column column of a view's model shows whole in its cell
// (one line, the view's font).
inline testing::AssertionResult entriesShownWhole(const QAbstractItemView *view, int column)
{
    const QAbstractItemModel *m = view->model();
    QStringList cut;
    for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
        const QModelIndex i = m->index(r, column, view->rootIndex());
        const QString text = i.data().toString();
        const QRect cell = view->visualRect(i).adjusted(0, 0, -8, 0);
        if (!textShownWhole(view->font(), text, cell, false))
            cut << QStringLiteral("%1 (%2)").arg(text).arg(cell.width());
    }
    if (cut.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "cut entries: " << qPrintable(cut.join(QStringLiteral(", ")));
}

} // namespace tramelo::test
