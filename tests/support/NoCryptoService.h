#pragma once

#include "login/gui/ClientLoginForm.h"
#include "signature/SimpleSignVerify.h"
#include "support/ScriptedPeer.h"

namespace tramelo::test {

// The list the login dialog makes for itself (the signature component's, with
// certificates), asking a crypto service on a loopback port nothing listens
// on: a service running on the machine's usual port stays out of the test.
inline TfmClientLogin::ContainerLister ownListWithoutCryptoService()
{
    return [port = freePort()](TContainerList &list) {
        TSimpleSignVerify signer;
        signer.CryptoPort = port;
        signer.GetContainerList(list, coListWithCert);
    };
}

} // namespace tramelo::test
