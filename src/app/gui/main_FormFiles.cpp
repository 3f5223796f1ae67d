// File commands of the editing page: lots from and to a file, the hidden
// save of the editor's rows and the spreadsheet export.
#include "app/gui/main_Form.h"

#include "app/gui/FileDialogs.h"
#include "editor/EditorHost.h"
#include "editor/LotFile.h"
#include "editor/gui/LotFileCommands.h"
#include "editor/gui/UUniForm.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <QtEndian>

namespace tramelo {

// Does nothing without an editor for current_form; an empty path from the dialog means the choice
// was cancelled.
void Tmain_Form::lots_loadClick()
{
    if (!getUniFormObj())
        return;
    const QString path = askFileName(this, FileDialogMode::Open, QStringLiteral("Загрузить лоты из файла"),
                                     QDir::currentPath(), QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"));
    if (!path.isEmpty())
        LoadLotsFile(path);
}

// The report can be non-empty whether or not the file was read. It is shown as a warning after a
// read and as an error after a failed one, and the lot counter is refreshed in both cases.
bool Tmain_Form::LoadLotsFile(const QString &path)
{
    TUniForm *editor = getUniFormObj();
    if (!editor)
        return false;
    QString report;
    const bool read = LoadLotsFromFile(*editor, path, report);
    editorHost().setBidCount(editor->rows().lotCount());
    if (!report.isEmpty())
        showMessageBox({report, QString(), read ? MsgIcon::Warning : MsgIcon::Error, MsgButtons::Ok});
    return read;
}

void Tmain_Form::lots_saveClick()
{
    if (!getUniFormObj())
        return;
    QString path = askFileName(this, FileDialogMode::Save, QStringLiteral("Сохранить лоты в файл"), QDir::currentPath(),
                               QStringLiteral("Файлы CSV (*.csv)"));
    if (path.isEmpty())
        return;
    // A name without a suffix gets .csv: "lots" becomes "lots.csv", while "lots.txt" is kept as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    SaveLotsFile(path);
}

bool Tmain_Form::SaveLotsFile(const QString &path)
{
    TUniForm *editor = getUniFormObj();
    if (!editor)
        return false;
    QString error;
    if (!SaveLotsToFile(*editor, path, error)) {
        showMessageBox({error, QString(), MsgIcon::Error, MsgButtons::Ok});
        return false;
    }
    return true;
}

void Tmain_Form::file_saveClick()
{
    if (!getUniFormObj())
        return;
    QString path = askFileName(this, FileDialogMode::Save, QString(), QDir::currentPath(), QStringLiteral("*.cds"));
    if (path.isEmpty())
        return;
    // The test looks for .cds anywhere in the path: "lots" becomes "lots.cds", and "lots.cds.old"
    // is left as typed.
    if (!path.contains(QStringLiteral(".cds")))
        path += QStringLiteral(".cds");
    SaveEditorTree(path);
}

// Returns false when there is no editor for current_form, and false after reporting a failed
// write.
bool Tmain_Form::SaveEditorTree(const QString &path)
{
    TUniForm *editor = getUniFormObj();
    if (!editor)
        return false;
    // The rows in the editor's own file format, then the bid type as a
    // 4-byte little-endian integer. Written through a temporary file beside
    // the target, so a failed save leaves no half file and no fixed-name
    // file in the working folder.
    QByteArray bytes = ExportLots(editor->rows());
    char type[4];
    // For example, current_form 12 appends the bytes 0C 00 00 00.
    qToLittleEndian<qint32>(current_form, type);
    bytes.append(type, 4);
    QSaveFile f(path);
    // commit() replaces the target only after the whole buffer was written; a failed open or a
    // short write leaves the target untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        showMessageBox({QStringLiteral("Не удалось сохранить файл ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")
                            + f.errorString(),
                        QString(), MsgIcon::Error, MsgButtons::Ok});
        return false;
    }
    return true;
}

// Goes by UniForm, the editor last set by CreateEditor, not by the editor of current_form that the
// other file commands use.
void Tmain_Form::btExcelOutputClick()
{
    if (!UniForm)
        return;
    const QString path = askFileName(this, FileDialogMode::Save, QString(), QDir::currentPath(),
                                     QStringLiteral("Файлы Microsoft Excel (*.xls)"));
    if (!path.isEmpty())
        ExportEditorToSpreadsheet(path);
}

// Returns false when there is no UniForm or the file cannot be written, true otherwise.
bool Tmain_Form::ExportEditorToSpreadsheet(const QString &path)
{
    if (!UniForm)
        return false;
    const TBidRowModel &rows = UniForm->rows();
    // Only the visible columns are written, in the order visibleColumns gives.
    const QList<int> columns = rows.visibleColumns();
    // An XML spreadsheet, which spreadsheet programs open as .xls: the band
    // captions, then every lot with its sub-rows, all expanded.
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    w.writeDefaultNamespace(ss);
    w.writeNamespace(ss, QStringLiteral("ss"));
    w.writeStartElement(ss, QStringLiteral("Workbook"));
    w.writeStartElement(ss, QStringLiteral("Worksheet"));
    w.writeAttribute(ss, QStringLiteral("Name"), QStringLiteral("Заявки"));
    w.writeStartElement(ss, QStringLiteral("Table"));
    // Every value is written with type String, so numbers arrive as text in the sheet.
    const auto cell = [&](const QString &text) {
        w.writeStartElement(ss, QStringLiteral("Cell"));
        w.writeStartElement(ss, QStringLiteral("Data"));
        w.writeAttribute(ss, QStringLiteral("Type"), QStringLiteral("String"));
        w.writeCharacters(text);
        w.writeEndElement();
        w.writeEndElement();
    };
    // The first row holds the horizontal header captions of the same columns.
    w.writeStartElement(ss, QStringLiteral("Row"));
    for (const int c : columns)
        cell(rows.headerData(c, Qt::Horizontal).toString());
    w.writeEndElement();
    // Each row writes the model's display text, so cells hold what the editor shows, not raw
    // values.
    const auto row = [&](const QModelIndex &r) {
        w.writeStartElement(ss, QStringLiteral("Row"));
        for (const int c : columns)
            cell(rows.displayText(r, c));
        w.writeEndElement();
    };
    for (int i = 0; i < rows.lotCount(); ++i) {
        const QModelIndex lot = rows.lot(i);
        row(lot);
        for (int k = 0; k < rows.subRowCount(lot); ++k)
            row(rows.subRow(lot, k));
    }
    // These close Table, Worksheet and Workbook, in the reverse of the order they were opened.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // The document is built in memory first, so the file is touched only once the document is
    // complete.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        showMessageBox({QStringLiteral("Не удалось сохранить файл ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")
                            + f.errorString(),
                        QString(), MsgIcon::Error, MsgButtons::Ok});
        return false;
    }
    return true;
}

} // namespace tramelo
