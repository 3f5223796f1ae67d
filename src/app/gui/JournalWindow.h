#pragma once

#include "store/SendJournal.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTextBrowser;

namespace tramelo {

namespace store {
class TJournalModel;
}

// A field's caption in the editor's template of a bid type; empty when that
// editor's template is not loaded.
using TemplateCaption = std::function<QString(int bidType, const QString &fieldName)>;

// One entry of the journal: what was sent (each position's fields with their
// captions) and what came back.
class TJournalEntryDialog : public QDialog {
    Q_OBJECT
public:
    TJournalEntryDialog(const store::JournalEntry &entry, const TemplateCaption &caption, QWidget *parent = nullptr);

    // Caption | value of every position, the lot first.
    QTableWidget *fieldsTable() const { return m_fields; }
    // Time, session, bid type, outcome, lot number and the server's answer.
    QTextBrowser *summary() const { return m_summary; }

private:
    QTableWidget *m_fields;
    QTextBrowser *m_summary;
};

// "Журнал отправки": the journal's entries newest first, read a page at a
// time, filtered by session, dates and outcome. An entry whose lot may or may
// not be filed stands out (colour, bold and a mark in its outcome). Enter or
// a double click opens an entry; the list exports to CSV.
class TJournalWindow : public QWidget {
    Q_OBJECT
public:
    explicit TJournalWindow(std::shared_ptr<store::SendJournal> journal, QWidget *parent = nullptr);
    ~TJournalWindow() override;

    // Where the entry dialog takes captions from first.
    TemplateCaption templateCaption;

    // The filter the controls give.
    store::JournalFilter filter() const;
    // Reads the journal again (new entries, outcomes settled since).
    void refresh();
    // Opens the entry of a row of the list (modal); false for no row.
    bool openEntry(int row);
    // Writes the entries the filter shows to a CSV file; false (with a
    // message) when it could not be written.
    bool exportCsv(const QString &path);
    void exportCsvClick();

    QTableView *list() const { return m_view; }
    QLineEdit *sessionEdit() const { return m_session; }
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QComboBox *outcomeCombo() const { return m_outcome; }
    QPushButton *exportButton() const { return m_export; }
    QLabel *countLabel() const { return m_count; }

    // The mark an unresolved entry's outcome carries, besides colour and bold.
    static const QString kUnresolvedMark;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyFilter();

    std::shared_ptr<store::SendJournal> m_journal;
    store::TJournalModel *m_model;
    QTableView *m_view;
    QLineEdit *m_session;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QComboBox *m_outcome;
    QPushButton *m_export;
    QLabel *m_count;
};

} // namespace tramelo
