#pragma once

#include <QString>

namespace tramelo {

class Tmain_Form;

// Grabs the laid-out window into a PNG file, then ends the program (exit code
// 1 when the file cannot be written). A scripted run: nothing is asked about
// lots left in the editors.
void screenshotAndQuit(Tmain_Form &window, const QString &path);

// Takes that screenshot when the process is signalled, so that a script
// driving the window decides the moment: SIGUSR1 on Linux; Ctrl+C or
// Ctrl+Break on Windows (Wine turns a SIGINT into Ctrl+C). False when the
// signal cannot be watched.
bool screenshotOnSignal(Tmain_Form &window, const QString &path);

// The signal's name for the option's description.
QString screenshotSignalName();

} // namespace tramelo
