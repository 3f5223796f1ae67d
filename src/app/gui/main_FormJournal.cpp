// The journal of sends and the drafts in the window: the journal's window,
// settling sends whose outcome is unknown once the connection is back, and
// offering the drafts an earlier run left.
#include "app/gui/main_Form.h"

#include "app/gui/JournalWindow.h"
#include "editor/DraftSaver.h"
#include "editor/EditorHost.h"
#include "editor/SendResolution.h"
#include "editor/gui/UUniForm.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/Worker.h"
#include "remote/data_Unit.h"
#include "store/Drafts.h"
#include "store/SendJournal.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace tramelo {

// The window is created once, parented to this form and reused; each call brings it to the front.
void Tmain_Form::journal_showClick()
{
    if (!m_journalWindow) {
        m_journalWindow = new TJournalWindow(store::SendJournal::shared(), this);
        // Captions of the editors' templates loaded in this run.
        m_journalWindow->templateCaption = [this](int bidType, const QString &name) {
            const int i = IndexOfEditor(bidType);
            auto *editor = i >= 0 ? qobject_cast<TUniForm *>(FormList[i].form) : nullptr;
            if (!editor)
                return QString();
            const BidTemplate &tpl = editor->rows().tpl();
            const int c = tpl.column(name);
            return c >= 0 ? tpl[c].caption : QString();
        };
    }
    m_journalWindow->show();
    m_journalWindow->raise();
    m_journalWindow->activateWindow();
    // Shows any warning the shared journal has collected, at most once per text.
    showStoreWarning(store::SendJournal::shared()->takeWarning());
}

// Blank texts and texts already shown are ignored. m_warningsShown keeps the texts for the
// window's life, so a repeated problem is reported once.
void Tmain_Form::showStoreWarning(const QString &text)
{
    if (text.trimmed().isEmpty() || m_warningsShown.contains(text))
        return;
    m_warningsShown.insert(text);
    // After the event that found it: never in the middle of typing or sending.
    QMetaObject::invokeMethod(
        this, [text] { showMessageBox({text, QStringLiteral("Журнал отправки"), MsgIcon::Warning, MsgButtons::Ok}); },
        Qt::QueuedConnection);
}

// Runs only while connected (active_connect is 1) and with a trader known. A call made while a
// pass is running sets m_resolveAgain, and the pass repeats once it finishes.
void Tmain_Form::resolveUnknownSends()
{
    if (active_connect != 1 || id_trader == 0)
        return;
    if (m_resolving) {
        m_resolveAgain = true;
        return;
    }
    // Nothing to settle costs no request.
    const bool none = store::SendJournal::shared()->unresolved(id_trader, id_firm).isEmpty();
    // A store moved aside or not writable is told once the window is up.
    showStoreWarning(store::SendJournal::shared()->takeWarning());
    // With nothing unresolved, any pending retry is stopped.
    if (none) {
        if (m_resolveRetry)
            m_resolveRetry->stop();
        return;
    }
    // Cleared again in unknownSendsResolved, which the worker's result reaches on the interface
    // thread.
    m_resolving = true;
    // The worker has a data module and a store connection of its own: the
    // window's are the user-interface thread's.
    const QString base = data_Mod.Rovian1.BasePath();
    const QString proxy = sProxy, proxyUser = sUserProxy, proxyPassword = sPasswordProxy;
    const QString key = data_Mod.ClientLogin1.SessionKey();
    const QString storePath = store::LocalStore::defaultPath();
    const int trader = id_trader, firm = id_firm;
    // The guarded pointer becomes null if the window is destroyed before the worker ends, and the
    // result is then dropped.
    QPointer<Tmain_Form> self(this);
    Worker::start([=](Worker &worker) {
        QList<Resolution> results;
        try {
            Tdata_Mod dm;
            dm.SetServiceBase(base);
            dm.SetProxy(proxy, proxyUser, proxyPassword);
            store::SendJournal journal(std::make_shared<store::LocalStore>(storePath));
            TSendResolver resolver(dm, journal);
            resolver.setSessionKey([key] { return key; });
            results = resolver.resolveAll(trader, firm);
        } catch (...) {
            // Tried again later; nothing was changed.
        }
        // Resolutions of kind Unchecked are not reported; they only mark that some send is still
        // open. All others go to the summary.
        bool unchecked = false;
        QList<Resolution> settled;
        for (const Resolution &r : results) {
            if (r.kind == Resolution::Kind::Unchecked)
                unchecked = true;
            else
                settled.append(r);
        }
        worker.callOnUi([&] {
            if (self)
                self->unknownSendsResolved(settled, unchecked);
        });
    });
}

// Drops the back-off and starts the retry timer with the base delay, resolveRetryMs.
void Tmain_Form::resolveUnknownSendsLater()
{
    m_resolveDelayMs = 0;
    scheduleResolve();
}

// The single-shot timer is created once. start() restarts it, so a pending retry is replaced
// rather than added.
void Tmain_Form::scheduleResolve()
{
    if (!m_resolveRetry) {
        m_resolveRetry = new QTimer(this);
        m_resolveRetry->setSingleShot(true);
        connect(m_resolveRetry, &QTimer::timeout, this, &Tmain_Form::resolveUnknownSends);
    }
    m_resolveRetry->start(m_resolveDelayMs > 0 ? m_resolveDelayMs : resolveRetryMs);
}

void Tmain_Form::unknownSendsResolved(const QList<Resolution> &results, bool someUnchecked)
{
    // Cleared first, so the resolveUnknownSends call at the end can start a new pass.
    m_resolving = false;
    if (m_journalWindow && m_journalWindow->isVisible())
        m_journalWindow->refresh();
    // Still out of reach: tried again while some stay unsettled, less and
    // less often (up to every ten minutes) while nothing can be settled.
    if (someUnchecked) {
        // Worked example, were resolveRetryMs 60000 and nothing settled each time: 120000, 240000,
        // 480000, then 600000 from there on. A pass that settled something while others stay
        // unchecked goes back to resolveRetryMs.
        m_resolveDelayMs = results.isEmpty() ? std::min(2 * std::max(m_resolveDelayMs, resolveRetryMs), 600000)
                                             : resolveRetryMs;
        scheduleResolve();
    } else {
        m_resolveDelayMs = 0;
    }
    // The message appears only when some send was settled.
    if (!results.isEmpty()) {
        showMessageBox({QStringLiteral("Связь с торговой системой есть. Проверены заявки, ответ на отправку которых "
                                       "не был получен:\n\n")
                            + TSendResolver::Summary(results),
                        QStringLiteral("Журнал отправки"), MsgIcon::Information, MsgButtons::Ok});
    }
    // std::exchange clears the flag and returns its old value, so one waiting request gives
    // exactly one more pass.
    if (std::exchange(m_resolveAgain, false))
        resolveUnknownSends();
}

// Offered once per session number for the life of the window. The number is recorded before the
// store is read, so a failed read is not retried for that session.
void Tmain_Form::offerDraftRestore()
{
    if (id_session == 0 || m_draftsOffered.contains(id_session))
        return;
    m_draftsOffered.insert(id_session);
    const QString user = store::SendJournal::currentUser();
    QList<store::DraftSnapshot> drafts;
    int lots = 0;
    try {
        store::DraftStore store(store::LocalStore::shared());
        // Skipped are drafts of another user or session, drafts with no lots, and drafts whose bid
        // type already has an editor; a draft that fails to load is skipped silently.
        for (const store::DraftInfo &info : store.list(id_trader, id_firm)) {
            // An editor open now keeps its own rows.
            if (info.key.user != user || info.key.session != id_session || info.lots == 0
                || IndexOfEditor(info.key.bidType) >= 0)
                continue;
            if (std::optional<store::DraftSnapshot> d = store.load(info.key)) {
                // For example, drafts of 3 and 2 lots give 5 in the question.
                lots += int(d->lots.size());
                drafts.append(std::move(*d));
            }
        }
    } catch (const store::StoreError &e) {
        showStoreWarning(QStringLiteral("Черновики заявок прочитать не удалось: %1").arg(e.message()));
        return;
    }
    if (drafts.isEmpty())
        return;
    // The saved time in the question is that of the first draft only.
    MessageBoxRequest ask{QStringLiteral("С прошлого запуска программы остались неотправленные заявки сессии № %1 "
                                         "(лотов: %2, сохранены %3).\n\nВосстановить их в редакторе?\n\n"
                                         "Да — восстановить; Нет — удалить эти черновики.")
                              .arg(id_session)
                              .arg(lots)
                              .arg(drafts.first().saved.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                          QStringLiteral("Черновики заявок"), MsgIcon::Question, MsgButtons::YesNo};
    ask.defaultButton = MsgResult::Yes;
    // Any answer but Yes, including closing the box, deletes the drafts listed; a failure to
    // delete is reported as a warning.
    if (showMessageBox(ask) != MsgResult::Yes) {
        try {
            store::DraftStore store(store::LocalStore::shared());
            for (const store::DraftSnapshot &d : drafts)
                store.remove(d.key);
        } catch (const store::StoreError &e) {
            showStoreWarning(QStringLiteral("Черновики заявок удалить не удалось: %1").arg(e.message()));
        }
        return;
    }
    QStringList problems;
    for (const store::DraftSnapshot &d : drafts) {
        // The editor of the draft's bid type, as choosing its goods group makes it.
        try {
            // Refills both lists so the draft's code can be looked up. The code list is filled in
            // step with the name list, so its index selects the same group in cbGoodsGroup.
            cbGoodsGroupPropertiesInitPopup();
            const int item = cbGoodsGroupStatCode->findText(QString::number(d.key.bidType));
            if (item < 0) {
                problems.append(QStringLiteral("товарной группы с кодом %1 в сессии нет").arg(d.key.bidType));
                continue;
            }
            {
                // Signals are blocked so that setting the group does not run its close-up handler;
                // the editor is shown directly below instead.
                const QSignalBlocker block(cbGoodsGroup);
                cbGoodsGroup->setCurrentIndex(item);
            }
            sNameStatGroup = cbGoodsGroup->currentText();
            my_bid_Panel->setText(cbGoodsGroup->currentText());
            // An Error or std::exception thrown while choosing the group or showing the editor is
            // noted as a problem, and the next draft is tried. Other exception types go on to the
            // caller.
            ShowEditorForBidType(d.key.bidType);
        } catch (const Error &e) {
            problems.append(e.message());
            continue;
        } catch (const std::exception &e) {
            problems.append(QString::fromUtf8(e.what()));
            continue;
        }
        TUniForm *editor = getUniFormObj();
        // A draft is skipped unless the editor shown is the one for its bid type.
        if (!editor || current_form != d.key.bidType)
            continue;
        const DraftRestore restored = RestoreDraft(d, editor->rows(), &data_Mod.usl_opl_db_CDS);
        editorHost().setBidCount(editor->rows().lotCount());
        if (!restored.droppedColumns.isEmpty())
            problems.append(QStringLiteral("полей нет в шаблоне заявки: %1").arg(restored.droppedColumns.join(QStringLiteral(", "))));
    }
    // The editing page is shown after all the drafts, and the problems of all of them go in one
    // message.
    cxPageControl1->setCurrentIndex(cxPageControl1->indexOf(edit_TabSheet));
    setFieldAnalogForUniForm();
    if (!problems.isEmpty())
        showMessageBox({QStringLiteral("Черновики восстановлены не полностью:\n") + problems.join(QLatin1Char('\n')),
                        QStringLiteral("Черновики заявок"), MsgIcon::Warning, MsgButtons::Ok});
}

} // namespace tramelo
