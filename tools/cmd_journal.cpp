// tramelo-cli journal and drafts: what the user's store holds, the journal
// of sends one line per entry (or as CSV) and the editors' drafts.
#include "CliCommon.h"

#include "store/Drafts.h"
#include "store/SendJournal.h"

#include <QFile>

namespace tramelo::cli {

namespace {

// Opens the shared local store at the path given by the named option, or at an empty path when the
// option is absent. A store notice goes to standard error without stopping, but a store that is
// not open is an error.
std::shared_ptr<store::LocalStore> openStore(CliArgs &args, const char *option)
{
    QString path;
    args.take(QString::fromLatin1(option), &path);
    auto s = store::LocalStore::shared(path);
    if (!s->notice().isEmpty())
        err(s->notice());
    if (!s->isOpen())
        throw Error(QStringLiteral("the store %1 cannot be read").arg(s->path()));
    return s;
}

int runJournal(CliArgs &args)
{
    QString session;
    // Without --session the filter's session keeps its default.
    const bool bySession = args.take(QStringLiteral("--session"), &session);
    const bool csv = args.takeFlag(QStringLiteral("--csv"));
    store::JournalFilter f;
    if (bySession) {
        bool ok = false;
        f.session = session.trimmed().toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("--session needs a number, got '%1'").arg(session));
    }
    // The store is opened only after parsing, so a bad --session fails before the store is
    // touched.
    auto s = openStore(args, "--journal");
    args.requireNoRest();
    store::SendJournal journal(s);
    if (csv) {
        // The text stream is flushed before a separate QFile writes to the same stdout, so earlier
        // output cannot land after the CSV.
        stdoutStream().flush();
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            throw Error(QStringLiteral("standard output cannot be written"));
        store::WriteJournalCsv(journal, f, out);
        return 0;
    }
    // The journal is read in pages of 1000 entries, and a short page ends the loop. For example,
    // 2500 entries take pages of 1000, 1000 and 500, while exactly 2000 need a third, empty page.
    constexpr int kChunk = 1000;
    for (int offset = 0;; offset += kChunk) {
        const QList<store::JournalEntry> rows = journal.page(f, offset, kChunk);
        for (const store::JournalEntry &e : rows)
            out(store::JournalLine(e));
        if (rows.size() < kChunk)
            break;
    }
    return 0;
}

int runDrafts(CliArgs &args)
{
    auto s = openStore(args, "--store");
    args.requireNoRest();
    store::DraftStore drafts(s);
    // Each draft is one tab-separated line: user, trader, firm, session, bid type, lot count, row
    // count and save time in local time.
    for (const store::DraftInfo &d : drafts.list()) {
        out(QStringList{d.key.user, QString::number(d.key.trader), QString::number(d.key.firm),
                        QString::number(d.key.session), QString::number(d.key.bidType), QString::number(d.lots),
                        QString::number(d.rows), d.saved.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))}
                .join(QLatin1Char('\t')));
    }
    return 0;
}

const CliRegistrar journalReg("journal", "journal [--journal FILE] [--session ID] [--csv]", runJournal);
const CliRegistrar draftsReg("drafts", "drafts [--store FILE]", runDrafts);

} // namespace

} // namespace tramelo::cli
