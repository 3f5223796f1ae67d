#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace tramelo {

// The program's file dialogs: Qt's own widget dialog (the desktop's may
// speak another language), its texts in Russian, and the sizes and dates of
// its detail view written the Russian way, whatever the desktop's locale.
enum class FileDialogMode { Open, Save };

// Makes the dialog; the caller runs it (or a test drives it).
QFileDialog *makeFileDialog(QWidget *parent, FileDialogMode mode, const QString &caption, const QString &dir,
                            const QString &filter);

// Runs the dialog; the chosen file, empty when none.
QString askFileName(QWidget *parent, FileDialogMode mode, const QString &caption, const QString &dir,
                    const QString &filter);

} // namespace tramelo
