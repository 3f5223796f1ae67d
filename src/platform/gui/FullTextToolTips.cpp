/*
 * Shows the whole text of an item-view cell or header section as a tool-tip when that text does
 * not fit the space it is drawn in. showFullTextOnHover attaches one HoverText filter, parented to
 * the view, to the view's viewport and, for tree and table views, to their header viewports. The
 * filter catches tool-tip events and works out the text, font, usable rectangle and wrap mode of
 * the cell or section under the mouse. It then hands them to show, which asks textShownWhole
 * whether the text fits. A cell whose model supplies its own tool-tip is left to the view.
 */
#include "platform/gui/FullTextToolTips.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

namespace tramelo {

namespace {

// Room a cell's text leaves to the cell's margins and frame.
constexpr int kCellMargins = 8;

QString plainToolTip(const QString &text)
{
    // Escaped, so that a text with markup characters shows as it is; the
    // paragraph lets a long text wrap.
    return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

class HoverText : public QObject {
public:
    // Parented to the view, so the filter is deleted with it; m_view serves both cell and header
    // events.
    explicit HoverText(QAbstractItemView *view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        // A header's viewport is a child of its QHeaderView, which is why the parent of the
        // watched object is tested for a header.
        if (watched == m_view->viewport())
            return cellTip(help);
        if (auto *header = qobject_cast<QHeaderView *>(watched->parent()))
            return headerTip(header, help);
        return false;
    }

private:
    bool cellTip(const QHelpEvent *help)
    {
        const QModelIndex index = m_view->indexAt(help->pos());
        // Returning false leaves the event to the view, which shows the model's own tool-tip when
        // there is one.
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        // Worked example: a 120-pixel cell loses the 8 margin pixels, and with a decoration a
        // 16-pixel icon plus 4 more, leaving 120 - 8 - 16 - 4 = 92 pixels for the text.
        QRect rect = m_view->visualRect(index).adjusted(0, 0, -kCellMargins, 0);
        if (!index.data(Qt::DecorationRole).isNull())
            rect.setWidth(rect.width() - m_view->iconSize().width() - 4);
        // Read as a property so any item view works; a view without a wordWrap property reads
        // false.
        const bool wrap = m_view->property("wordWrap").toBool();
        QFont font = m_view->font();
        // A font from the model replaces the view's, so the text is measured as it is drawn.
        if (const QVariant f = index.data(Qt::FontRole); f.canConvert<QFont>())
            font = f.value<QFont>();
        return show(help, text, font, rect, wrap);
    }

    bool headerTip(QHeaderView *header, const QHelpEvent *help)
    {
        // -1 when the pointer lies past the last section.
        const int section = header->logicalIndexAt(help->pos());
        if (section < 0 || !header->model())
            return false;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        // Only the size matters to textShownWhole, so the rectangle sits at the origin.
        const QRect rect = header->orientation() == Qt::Horizontal
                               ? QRect(0, 0, header->sectionSize(section) - kCellMargins, header->height())
                               : QRect(0, 0, header->width() - kCellMargins, header->sectionSize(section));
        // Header wrapping comes from the alignment flags, not from a wordWrap property.
        const bool wrap = (int(header->defaultAlignment()) & Qt::TextWordWrap) != 0;
        return show(help, text, header->font(), rect, wrap);
    }

    bool show(const QHelpEvent *help, const QString &text, const QFont &font, const QRect &rect, bool wrap)
    {
        // The event is consumed in both branches, so no default tip appears; hiding clears a tip
        // left from a cell whose text was cut.
        if (text.isEmpty() || textShownWhole(font, text, rect, wrap)) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), plainToolTip(text), m_view);
        return true;
    }

    QAbstractItemView *m_view;
};

} // namespace

bool textShownWhole(const QFont &font, const QString &text, const QRect &rect, bool wrap)
{
    const QFontMetrics fm(font);
    // Single-line text compares its advance with the width alone; the height is not checked.
    if (!wrap && !text.contains(QLatin1Char('\n')))
        return fm.horizontalAdvance(text) <= rect.width();
    // The very tall box lets wrapped text take as many lines as it needs, and qMax keeps the width
    // at least 1 when the rect is empty. The text fits only when the needed box stays within both
    // width and height.
    const QRect needed = fm.boundingRect(QRect(0, 0, qMax(1, rect.width()), 100000),
                                         wrap ? Qt::TextWordWrap : 0, text);
    return needed.width() <= rect.width() && needed.height() <= rect.height();
}

void showFullTextOnHover(QAbstractItemView *view)
{
    // A repeated call on the same view returns here, so each view holds one filter.
    if (!view || view->findChild<HoverText *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *hover = new HoverText(view);
    view->viewport()->installEventFilter(hover);
    // A header's sections lie on its own viewport.
    if (auto *tree = qobject_cast<QTreeView *>(view))
        tree->header()->viewport()->installEventFilter(hover);
    if (auto *table = qobject_cast<QTableView *>(view)) {
        table->horizontalHeader()->viewport()->installEventFilter(hover);
        table->verticalHeader()->viewport()->installEventFilter(hover);
    }
}

} // namespace tramelo
