#pragma once

class QLineEdit;

namespace tramelo {

// Masks the edit with "*" as the dialogs show passwords (Qt's default mask
// is the style's dot).
void maskWithAsterisks(QLineEdit *edit);

} // namespace tramelo
