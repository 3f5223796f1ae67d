#pragma once

class QComboBox;
class QString;
class QWidget;

namespace tramelo {

// A key that closes a drop-down list (Enter, Escape, F4, Alt+Up, Alt+Down)
// acts on the list only. The list closes on the key's shortcut check, so the
// key itself would otherwise go on to the list's box and the window around
// it: Enter would press a frame's "Сохранить", Escape close the frame or the
// grid's cell editor, F4 open the list again.
void keepListKeysInTheList(QComboBox *combo);

// The list opens as wide as its longest entry (never narrower than its
// box), and an entry shows its whole text on hover.
void fitListToEntries(QComboBox *combo);

// The keyboard goes to frame's child of that object name when it can take
// it (a line edit's text is selected, to be typed over); else to the first
// control after it in the frame's order that can.
void focusControl(QWidget *frame, const QString &name);

} // namespace tramelo
