#include "platform/ConsoleOutput.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tramelo {

void useUtf8ConsoleOutput()
{
    // Scripts and tests read the same bytes as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A console shows them as UTF-8 (a pipe or file is not affected).
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace tramelo
