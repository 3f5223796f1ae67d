/*
 * Builds a fixed-size modal dialog with a read-only combo box of certificate names and Выбрать and
 * Отмена buttons, which accept and reject it. The caller fills the combo box, runs exec and then
 * reads the current index. Выбрать is enabled only while the combo box shows text, and the combo
 * box takes focus each time the dialog is shown.
 */
#include "signature/gui/ChooseSignerForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tramelo {

TChooseSignerForm::TChooseSignerForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ChooseSignerForm"));
    setWindowTitle(QStringLiteral("Выберите сертификат для подписи:"));
    setFixedSize(428, 119);

    lblCertName = new QLabel(QStringLiteral("Владелец:"), this);
    lblCertName->setObjectName(QStringLiteral("lblCertName"));
    lblCertName->setGeometry(8, 12, 412, 16);
    edtCertName = new QComboBox(this);
    edtCertName->setObjectName(QStringLiteral("edtCertName"));
    edtCertName->setEditable(false);
    edtCertName->setGeometry(8, 32, 412, 24);
    btnChoose = new QPushButton(QStringLiteral("Выбрать"), this);
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    btnChoose->setGeometry(256, 80, 80, 27);
    btnChoose->setDefault(true);
    // Enabled later by edtCertNameChange, once the combo box shows an entry.
    btnChoose->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(340, 80, 80, 27);

    connect(edtCertName, &QComboBox::currentTextChanged, this, [this] { edtCertNameChange(); });
    connect(btnChoose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TChooseSignerForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TChooseSignerForm::FormShow()
{
    edtCertName->setFocus();
}

void TChooseSignerForm::edtCertNameChange()
{
    const QString text = edtCertName->currentText();
    btnChoose->setEnabled(!text.isEmpty());
    // A long certificate name can be read in full in the hint.
    edtCertName->setToolTip(text);
}

} // namespace tramelo
