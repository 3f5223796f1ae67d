#pragma once

#include "signature/ContainerInfo.h"

#include <QString>

#include <memory>
#include <vector>

namespace tramelo {

// Filter of GetContainerList.
enum TSignContainerList { coListWithCert, coListWithoutCert, coListAll, coListOnlyContainerCert };

// A list of texts, each owning the description of its container (none for
// entries that only carry a text).
struct TContainerListEntry {
    QString text;
    std::unique_ptr<TContainerInfo> info;
};
using TContainerList = std::vector<TContainerListEntry>;

// The component through which the program lists signing containers and signs.
class TSimpleSignVerify {
public:
    int CryptoPort = 49018;
    QString CryptoServer = QStringLiteral("127.0.0.1");
    int CryptoSendTimeOut = 300;   // seconds
    int CryptoReciveTimeOut = 600; // seconds
    QString IdCardReaderURL;

    // Frees the descriptions already in the list, clears it and fills it with
    // the containers the filter admits.
    void GetContainerList(TContainerList &slContainerList, TSignContainerList signCont);
};

} // namespace tramelo
