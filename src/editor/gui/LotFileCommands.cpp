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
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } wait;
    return LoadLotsFromFile(form.rows(), path, report);
}

bool SaveLotsToFile(TUniForm &form, const QString &path, QString &error)
{
    postEdit(form);
    return SaveLotsToFile(form.rows(), path, error);
}

} // namespace tramelo
