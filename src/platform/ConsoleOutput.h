#pragma once

namespace tramelo {

// Makes stdout and stderr carry the program's UTF-8 bytes as they are: on
// Windows no "\n" to "\r\n" translation and a console that shows UTF-8; on
// Linux nothing to do.
void useUtf8ConsoleOutput();

} // namespace tramelo
