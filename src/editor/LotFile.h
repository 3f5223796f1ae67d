#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace tramelo {

class TBidRowModel;

// Lots kept in a CSV file: a header row of field names or captions of the
// editor's template, one line per editor row, and a column "lot" whose equal
// values put the later lines under the first one as its sub-rows. Payment
// terms travel in columns named after the 13 payment-term fields (the lot's
// line holds them). Files are read in UTF-8 or Windows-1251, separated by
// ";" or ","; they are written in UTF-8 with ";".
//
// Loading goes through the row model as typing would: list fields are chosen
// by their display text from the list the server gives for the row as filled
// so far, amounts are worked out again. A line that cannot be taken leaves no
// row behind and is reported with its line number and the reason; the other
// lines are loaded. Nothing is sent.

struct LotImport {
    int lines = 0; // data lines read
    int taken = 0; // lines that became editor rows
    int lots = 0;  // lots among them
    // Stopped before the end (see LotFileLoader::cancel).
    bool cancelled = false;
    // "Строка N: reason" for every line not taken, and for header columns
    // that name no field.
    QStringList problems;
    // Whether the file could be read at all (its header found).
    bool read = false;
    // The report shown to the user; empty when every line was taken.
    QString report() const;
};

LotImport ImportLots(TBidRowModel &model, const QByteArray &bytes);

class LotLineImporter;

// A lot file taken a few lines at a time, so that a window can show the
// progress, keep answering between the steps and be stopped.
class LotFileLoader {
public:
    // Reads the file and its header.
    LotFileLoader(TBidRowModel &model, const QByteArray &bytes);
    ~LotFileLoader();
    LotFileLoader(const LotFileLoader &) = delete;
    LotFileLoader &operator=(const LotFileLoader &) = delete;

    int lineCount() const; // data lines of the file
    int linesDone() const;
    bool done() const;
    // Takes up to lines more lines.
    void step(int lines);
    // Takes lines for about ms milliseconds (one at least).
    void stepFor(int ms);
    // Stops before the lines left. A lot some of whose lines are left is
    // taken back whole: no half of a lot stays in the editor.
    void cancel();
    const LotImport &result() const;

private:
    std::unique_ptr<LotLineImporter> m_importer;
};

// The bytes of a lot file; false with the reason in report when it cannot
// be read or is far too large to be one.
bool ReadLotFile(const QString &path, QByteArray &bytes, QString &report);
// The editor's rows (the positions' own values of a collapsed lot) in the
// format above; loading it into an editor of the same template gives the
// same rows.
QByteArray ExportLots(const TBidRowModel &model);

// The main window's file commands on the shown editor. Load returns false
// when the file could not be read at all; report holds what the user must be
// told (empty when every line was taken). Save returns false with the reason
// in error.
bool LoadLotsFromFile(TBidRowModel &model, const QString &path, QString &report);
bool SaveLotsToFile(const TBidRowModel &model, const QString &path, QString &error);

} // namespace tramelo
