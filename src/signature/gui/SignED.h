#pragma once

#include "signature/SimpleSignVerify.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tramelo {

// Signs a buffer or a file interactively through a linked signature facade:
// the user chooses a certificate and types the container's password. The
// signing time given advances by the seconds the user spends in the dialogs.
// User-interface thread only.
class TSignED : public QObject {
    Q_OBJECT
public:
    // owner: the form the dialogs are centred on (when it is a widget).
    explicit TSignED(QObject *owner = nullptr);
    ~TSignED() override;

    static QString About();

    QString Password;
    bool SilentMode = false;
    // Not used by any operation; kept with the component's other settings.
    QString SignerNameAsCertId;
    // Required; not owned.
    TSimpleSignVerify *SimpleSignVerify = nullptr;

    const QString &ContainerNameAsContId() const { return FContainerNameAsContId; }
    // Forgets the held description when the name held so far is not its
    // container's name, then keeps the new name.
    void setContainerNameAsContId(const QString &name);

    // The description signing uses (null when none is held). A silent caller
    // that made no interactive choice hands one over here, e.g. an entry of
    // GetContainerList.
    const TContainerInfo *ContainerInfo() const { return FContainerInfo.get(); }
    void setContainerInfo(std::unique_ptr<TContainerInfo> info);

    // Signs msText into msSignature; true when a signature was made, false
    // when the user cancelled a dialog. A null dtSigningTime stamps the
    // local clock.
    bool SignBuffer(const TMemoryStream &msText, TMemoryStream &msSignature, TCertInfo *CertificateInfo,
                    const QDateTime &dtSigningTime);
    bool SignFile(const QString &sFileName, TMemoryStream &msSignature, TCertInfo *CertificateInfo,
                  const QDateTime &dtSigningTime);

private:
    bool ChooseSigner();
    bool EnterPassword(const QString &containerName);
    QWidget *ownerForm() const;

    QString FContainerNameAsContId;
    std::unique_ptr<TContainerInfo> FContainerInfo;
};

} // namespace tramelo
