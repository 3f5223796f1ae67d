#pragma once

#include <QString>

class QAbstractItemView;
class QFont;
class QRect;

namespace tramelo {

// Shows a cell's whole text as a tool-tip while the mouse rests on it when
// the cell shows less of it (cut or elided), and a header section's whole
// caption likewise. A cell's own tool-tip, when it has one, wins. Works for
// every item view, the lists of drop-downs included.
void showFullTextOnHover(QAbstractItemView *view);

// Whether text drawn with font in rect (wrapped at word boundaries when
// wrap is set) is shown whole.
bool textShownWhole(const QFont &font, const QString &text, const QRect &rect, bool wrap);

} // namespace tramelo
