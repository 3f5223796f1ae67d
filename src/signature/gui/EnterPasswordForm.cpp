/*
 * Builds a fixed-size modal dialog with one password line edit and Ввод and Отмена buttons, which
 * accept and reject it. Ввод is the default button, so Enter in the field accepts. The line edit
 * takes focus each time the dialog is shown, and the caller reads its text after an accepted exec.
 */
#include "signature/gui/EnterPasswordForm.h"

#include "platform/gui/PasswordEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tramelo {

TEnterPasswordForm::TEnterPasswordForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("EnterPasswordForm"));
    // The caller may replace this title before exec, as TSignED::EnterPassword does to add the
    // container name.
    setWindowTitle(QStringLiteral("Введите пароль для доступа к личному ключу"));
    setFixedSize(418, 102);

    lblPassword = new QLabel(QStringLiteral("Пароль:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setGeometry(8, 12, 402, 16);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setGeometry(8, 32, 402, 24);
    maskWithAsterisks(edtPassword);
    btnOk = new QPushButton(QStringLiteral("Ввод"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(246, 66, 80, 27);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(330, 66, 80, 27);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TEnterPasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TEnterPasswordForm::FormShow()
{
    edtPassword->setFocus();
}

} // namespace tramelo
