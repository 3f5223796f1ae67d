#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tramelo {

// The notices window: the notices in a read-only memo and a close button.
class TfmMessageBoard : public QDialog {
    Q_OBJECT
public:
    // text: the notices with CR LF line breaks.
    TfmMessageBoard(const QString &caption, const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *memNotices = nullptr;
    QPushButton *btnClose = nullptr;
};

// Installs the splash and the notices window as the notice board's windows.
void installMessageBoardUi();

} // namespace tramelo
