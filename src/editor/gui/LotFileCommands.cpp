#include "editor/gui/LotFileCommands.h"

#include "editor/LotFile.h"
#include "editor/gui/UUniForm.h"

#include <QApplication>

namespace tramelo {

namespace {

void postEdit(TUniForm &form)
{
    if (form.cxTreeList1->editing())
        form.cxTreeList1->setFocus();
}

} // namespace

bool LoadLotsFromFile(TUniForm &form, const QString &path, QString &report)
{
    postEdit(form);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = LoadLotsFromFile(form.rows(), path, report);
    QApplication::restoreOverrideCursor();
    return read;
}

bool SaveLotsToFile(TUniForm &form, const QString &path, QString &error)
{
    postEdit(form);
    return SaveLotsToFile(form.rows(), path, error);
}

} // namespace tramelo
