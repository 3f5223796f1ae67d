/*
 * Drives one signature through the linked facade. SignFile reads a whole file into memory and
 * passes it to SignBuffer. SignBuffer can let the user pick a container and type its password in
 * modal dialogs, makes sure a container description is held, then calls SignByCont. The chosen
 * name and description stay in the object between calls, so a later silent call reuses the last
 * choice.
 */
#include "signature/gui/SignED.h"

#include "platform/Errors.h"
#include "signature/gui/ChooseSignerForm.h"
#include "signature/gui/EnterPasswordForm.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace tramelo {

namespace {

const QString kNoCertificate = QStringLiteral(
    "Нет ни одного подходящего сертификата.\r\nЕсли у вас есть носитель ключевой информации, вставьте его в "
    "USB-порт компьютера.\r\nЕсли носителя нет, убедитесь, что CryptoService запущен и повторите операцию");

} // namespace

TSignED::TSignED(QObject *owner) : QObject(owner), FContainerInfo(std::make_unique<TContainerInfo>())
{
    setObjectName(QStringLiteral("SignED1"));
}

TSignED::~TSignED() = default;

QString TSignED::About()
{
    return QStringLiteral("TSignED: подписание буфера и файла, версия 1.0");
}

void TSignED::setContainerNameAsContId(const QString &name)
{
    // Compares the name held before the assignment with the description's container name; on a
    // mismatch the description is dropped and SignBuffer later builds a new one.
    if (FContainerInfo && FContainerNameAsContId != FContainerInfo->ContainerName)
        FContainerInfo.reset();
    FContainerNameAsContId = name;
}

void TSignED::setContainerInfo(std::unique_ptr<TContainerInfo> info)
{
    FContainerInfo = std::move(info);
}

QWidget *TSignED::ownerForm() const
{
    // Dialogs are parented to the top-level window of a widget owner; otherwise they open without
    // a parent.
    if (auto *w = qobject_cast<QWidget *>(parent()))
        return w->window();
    return nullptr;
}

bool TSignED::SignBuffer(const TMemoryStream &msText, TMemoryStream &msSignature, TCertInfo *CertificateInfo,
                         const QDateTime &dtSigningTime)
{
    if (!SimpleSignVerify)
        throw Error(objectName() + QStringLiteral(": Не заданно свойство SimpleSignVerify "));

    // Counts the seconds spent in the dialogs; freed on every way out.
    std::unique_ptr<QTimer> timer(new QTimer(this));
    int tag = 0;
    // The timer fires only while an event loop runs, that is inside the dialogs' exec, so tag
    // counts about the seconds spent in them. For example, a time of 12:00:00 and 7 s in the
    // dialogs gives 12:00:07.
    timer->setInterval(1000);
    connect(timer.get(), &QTimer::timeout, this, [&tag] { ++tag; });
    if (dtSigningTime.isValid())
        timer->start();

    if (!SilentMode) {
        if (!ChooseSigner())
            return false;
        // A password is asked for only when the chosen description says one is set; otherwise
        // Password keeps whatever it held.
        if (FContainerInfo && FContainerInfo->IsPasswordSet && !EnterPassword(FContainerInfo->ContainerName))
            return false;
    }
    if (FContainerNameAsContId.trimmed().isEmpty())
        throw Error(QStringLiteral("Не задано имя контейнера."));
    if (!FContainerInfo)
        FContainerInfo = std::make_unique<TContainerInfo>();
    // For providers other than CryptoService, the description is read again by name when it
    // belongs to another container.
    if (FContainerInfo->ProviderType != kCryptoServiceProviderType
        && FContainerNameAsContId != FContainerInfo->ContainerName)
        SimpleSignVerify->GetContainerInfo(FContainerNameAsContId, *FContainerInfo, FContainerInfo->ProviderType);

    timer->stop();
    // An invalid dtSigningTime is passed on as an invalid time.
    const QDateTime signingTime = dtSigningTime.isValid() ? dtSigningTime.addSecs(tag) : QDateTime();
    SimpleSignVerify->SignByCont(*FContainerInfo, Password, msText, msSignature, CertificateInfo, signingTime);
    return true;
}

bool TSignED::SignFile(const QString &sFileName, TMemoryStream &msSignature, TCertInfo *CertificateInfo,
                       const QDateTime &dtSigningTime)
{
    QFile file(sFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Выполнение операции невозможно, т.к. файл %1 используется другим процессом.")
                        .arg(sFileName));
    TMemoryStream text;
    text.Data = file.readAll();
    return SignBuffer(text, msSignature, CertificateInfo, dtSigningTime);
}

bool TSignED::ChooseSigner()
{
    TContainerList list;
    SimpleSignVerify->GetContainerList(list, coListWithCert);
    if (list.empty())
        throw Error(kNoCertificate);
    // With a single container no dialog is shown and entry 0 is taken.
    size_t chosen = 0;
    if (list.size() > 1) {
        TChooseSignerForm form(ownerForm());
        for (const TContainerListEntry &entry : list) {
            const TContainerInfo *info = entry.info.get();
            QString shown = entry.text;
            // Entries with a description show the container name for CryptoService and the
            // certificate's name otherwise; entries without one show the list's own text.
            if (info)
                shown = info->ProviderType == kCryptoServiceProviderType ? info->ContainerName
                                                                          : info->CertData().CertName;
            form.edtCertName->addItem(shown);
        }
        // Nothing is chosen until the user chooses.
        form.edtCertName->setCurrentIndex(-1);
        if (form.exec() != QDialog::Accepted)
            return false;
        const int index = form.edtCertName->currentIndex();
        // Covers an accepted dialog with no entry selected.
        if (index < 0)
            return false;
        chosen = size_t(index);
    }
    std::unique_ptr<TContainerInfo> info = std::move(list[chosen].info);
    if (!info)
        info = std::make_unique<TContainerInfo>();
    FContainerNameAsContId = info->ContainerName;
    FContainerInfo = std::move(info);
    return true;
}

bool TSignED::EnterPassword(const QString &containerName)
{
    TEnterPasswordForm form(ownerForm());
    form.setWindowTitle(QStringLiteral("Введите пароль для доступа к контейнеру \"") + containerName
                        + QLatin1Char('"'));
    if (form.exec() != QDialog::Accepted)
        return false;
    Password = form.edtPassword->text();
    return true;
}

} // namespace tramelo
