#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tramelo {

// Asks for the password of a key container.
class TEnterPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TEnterPasswordForm(QWidget *owner = nullptr);

    QLabel *lblPassword;
    QLineEdit *edtPassword;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

} // namespace tramelo
