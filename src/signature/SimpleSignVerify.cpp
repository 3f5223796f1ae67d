#include "signature/SimpleSignVerify.h"

namespace tramelo {

void TSimpleSignVerify::GetContainerList(TContainerList &slContainerList, TSignContainerList signCont)
{
    Q_UNUSED(signCont);
    slContainerList.clear();
    // Containers come from the provider back-ends (key store, crypto
    // service); none is present in this build, so nothing is listed.
}

} // namespace tramelo
