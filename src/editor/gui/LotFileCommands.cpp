#include "editor/gui/LotFileCommands.h"

#include "editor/LotFile.h"
#include "editor/gui/UUniForm.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>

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
    QByteArray bytes;
    if (!ReadLotFile(path, bytes, report))
        return false;
    struct Following {
        TUniForm &form;
        ~Following() { form.followFocusedRow(true); }
    } following{form};
    form.followFocusedRow(false);
    LotFileLoader loader(form.rows(), bytes);
    // Lines are taken a slice at a time, well within a frame, and the
    // window answers between the slices; the bar shows how far it got and
    // its button stops the load.
    QProgressDialog progress(QStringLiteral("Загрузка лотов из файла..."), QStringLiteral("Прервать"), 0,
                             std::max(1, loader.lineCount()), form.window());
    progress.setObjectName(QStringLiteral("lots_load_Progress"));
    progress.setWindowTitle(QStringLiteral("Загрузить лоты из файла"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    // Escape stops the load as the button does.
    QObject::connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::cancel);
    constexpr int kSliceMs = 10;
    while (!loader.done()) {
        loader.stepFor(kSliceMs);
        progress.setValue(loader.linesDone());
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSliceMs);
        if (progress.wasCanceled())
            loader.cancel();
    }
    progress.close();
    report = loader.result().report();
    return loader.result().read;
}

bool SaveLotsToFile(TUniForm &form, const QString &path, QString &error)
{
    postEdit(form);
    return SaveLotsToFile(form.rows(), path, error);
}

} // namespace tramelo
