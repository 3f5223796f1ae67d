#pragma once

#include "signature/SimpleSignVerify.h"

namespace tramelo::cli {

// The listed container the user named: by its list text, its name or its
// identifier (letters' case ignored); null when none.
inline const TContainerInfo *findListedContainer(const TContainerList &list, const QString &name)
{
    for (const auto &entry : list) {
        if (entry.info && (entry.text == name || entry.info->ContainerName == name
                           || entry.info->FQCN.compare(name, Qt::CaseInsensitive) == 0))
            return entry.info.get();
    }
    return nullptr;
}

} // namespace tramelo::cli
