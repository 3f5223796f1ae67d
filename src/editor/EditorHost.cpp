/*
 * Keeps the last chosen session type in one function-local static.
 */
#include "editor/EditorHost.h"

namespace tramelo {

QVariant &CurrentSessionType()
{
    static QVariant type;
    return type;
}

} // namespace tramelo
