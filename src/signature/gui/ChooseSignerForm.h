#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace tramelo {

// Lets the user pick the certificate to sign with; "Выбрать" closes with
// Accepted once an entry is chosen.
class TChooseSignerForm : public QDialog {
    Q_OBJECT
public:
    explicit TChooseSignerForm(QWidget *owner = nullptr);

    QLabel *lblCertName;
    QComboBox *edtCertName;
    QPushButton *btnChoose;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void edtCertNameChange();
};

} // namespace tramelo
