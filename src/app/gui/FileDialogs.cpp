/*
 * Builds Qt's widget file dialog in open or save mode and puts a proxy model between the dialog
 * and its file system model. The proxy rewrites the size and date columns using the Russian
 * locale. askFileName runs that dialog modally, takes the first selected file and deletes the
 * dialog.
 */
#include "app/gui/FileDialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace tramelo {

namespace {

// The file system model's columns as its detail view shows them.
enum Column { NameColumn = 0, SizeColumn = 1, TypeColumn = 2, DateColumn = 3 };

// Qt's file model writes sizes and dates in the desktop's locale; these are
// the program's (Russian) instead.
class RussianFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the displayed text of the size and date columns is rewritten. Every other role and
        // column, and any source model that is not a QFileSystemModel, passes through unchanged.
        if (role == Qt::DisplayRole && (index.column() == SizeColumn || index.column() == DateColumn)) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                const QFileInfo info = files->fileInfo(source);
                const QLocale russian(QLocale::Russian, QLocale::Russia);
                if (index.column() == SizeColumn)
                    return info.isDir() ? QString() : russian.formattedDataSize(info.size());
                return russian.toString(info.lastModified(), QStringLiteral("dd.MM.yyyy HH:mm"));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QFileDialog *makeFileDialog(QWidget *parent, FileDialogMode mode, const QString &caption, const QString &dir,
                            const QString &filter)
{
    auto *dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    // Qt applies a proxy model only to its own widget dialog, so the native dialog is ruled out
    // here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode == FileDialogMode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Open accepts only an existing file; Save also accepts a new name.
    dialog->setFileMode(mode == FileDialogMode::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setProxyModel(new RussianFileDetails(dialog));
    return dialog;
}

QString askFileName(QWidget *parent, FileDialogMode mode, const QString &caption, const QString &dir,
                    const QString &filter)
{
    QFileDialog *dialog = makeFileDialog(parent, mode, caption, dir, filter);
    QString chosen;
    // Stays empty when the user cancels or nothing is selected.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    // The dialog has a parent, so it is deleted here explicitly; otherwise dialogs would pile up
    // under that parent after each call.
    delete dialog;
    return chosen;
}

} // namespace tramelo
