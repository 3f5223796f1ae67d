/*
 * Sends one lot of a bid editor to the trading system and keeps a record of the attempt. SendBid
 * checks for a focused row and asks for confirmation, asking a second time for a lot already
 * accepted. PrepareBid then runs WriteLot and shows its message and any journal warning. WriteLot
 * packs the lot through PackLot into m_model.wstr_arr and uslOpl_arr, and looks in the send
 * journal for earlier unanswered sends with the same fingerprint. It then opens a journal entry,
 * calls the loader's WriteLot, and closes the entry with the outcome; accepted lots are marked in
 * TSentLots.
 */
#include "editor/SendBid.h"

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "editor/SendResolution.h"
#include "editor/SentLots.h"
#include "editor/TermsArray.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "platform/ProcessSetup.h"
#include "remote/data_Unit.h"
#include "store/LotContent.h"

#include <exception>

namespace tramelo {

// These are the user-facing texts. kAlreadyFiled and kSendAgain take the lot number through %1.
const QString SendTexts::kConfirmCaption = QStringLiteral("Подать заявки");
const QString SendTexts::kConfirmQuestion =
    QStringLiteral("Вы действительно хотите подать эту заявку в торговую сессию?");
const QString SendTexts::kNoLot = QStringLiteral("Не выбран лот для передачи в торговую систему!");
const QString SendTexts::kCannotSend = QStringLiteral("Не могу передать заявку серверу торговой системы !");
const QString SendTexts::kSent = QStringLiteral("Заявка передана! Проверьте ее наличие в торговой системе!");
const QString SendTexts::kAlreadyFiled =
    QStringLiteral("Лот уже подан: заявка №%1.\n\nОтвет торговой системы на прошлую отправку этого лота не был "
                   "получен, но заявка найдена среди поданных. Повторно лот не отправлен.");
const QString SendTexts::kSendAgain = QStringLiteral("Этот лот уже подан как заявка №%1. Отправить ещё раз?");
const QString SendTexts::kSendAgainNoNumber =
    QStringLiteral("Этот лот уже подан (номер заявки в списке поданных не найден). Отправить ещё раз?");
const QString SendTexts::kNotChecked =
    QStringLiteral("Ответ на прошлую отправку этой заявки не был получен, и проверить, подана ли она, сейчас не "
                   "удалось. Заявка не отправлена, чтобы не подать её дважды. Повторите отправку, когда связь с "
                   "торговой системой восстановится, или проверьте заявку в списке поданных.");

// A SOAP fault means the server answered and refused. Other exceptions, such as those raised while
// packing, count as Unknown.
store::JournalOutcome JournalOutcomeOfFailure(const std::exception &e)
{
    using store::JournalOutcome;
    if (dynamic_cast<const SoapFault *>(&e))
        return JournalOutcome::Refused;
    // Status 0 means no HTTP answer came back, so it matters whether the request went out at all.
    // Otherwise 404 maps to Refused and 502 to Unknown.
    if (const auto *t = dynamic_cast<const TransportError *>(&e)) {
        if (t->status() == 0)
            return t->requestSent() ? JournalOutcome::Unknown : JournalOutcome::NotSent;
        // A proxy that wants its credentials passed nothing on.
        if (t->status() == 407)
            return JournalOutcome::NotSent;
        // The server (or a proxy) answered that it did not take the request;
        // a 5xx may come from a gateway after the exchange got the call.
        return t->status() < 500 ? JournalOutcome::Refused : JournalOutcome::Unknown;
    }
    return JournalOutcome::Unknown;
}

namespace {

void message(const QString &text)
{
    MessageBoxRequest r;
    r.text = text;
    showMessageBox(r);
}

} // namespace

TBidSender::TBidSender(TBidRowModel &model, Tdata_Mod &dm) : m_model(model), m_dm(dm)
{
    // The key is read when each send happens, not when the sender is built, so a later login's key
    // is the one used.
    sessionKey = [this] { return m_dm.ClientLogin1.SessionKey(); };
    journal = store::SendJournal::shared();
}

QString TBidSender::takeJournalWarning()
{
    // Without a journal there is never a warning.
    return journal ? journal->takeWarning() : QString();
}

// The entry lists every template column as identifier, name and caption, in the same order as the
// packed pairs. Direction, row id and lot number come from the top-level row even when lot is a
// sub-row. A session text that is not a number becomes 0 through toInt.
store::JournalEntry TBidSender::entryOf(const SendResult &r, const QModelIndex &lot) const
{
    store::JournalEntry e;
    const TEditorHost &host = m_model.editorHost();
    e.trader = host.idTrader();
    e.firm = host.idFirm();
    e.session = host.sessionNumberText().trimmed().toInt();
    e.bidType = m_model.bid_type;
    e.marketType = host.marketType();
    // This counts array elements, which is two per column per packed row, not the number of rows.
    e.goodSize = int(r.dataArr.size());
    e.goodsNumber = r.goodsNumber;
    e.dataArr = r.dataArr;
    e.uslPostArr = r.uslOplArr;
    const BidTemplate &tpl = m_model.tpl();
    QStringList names;
    for (int c = 0; c < tpl.count(); ++c) {
        e.fields.append({QString::number(tpl[c].rec.ColumnIndx()), tpl[c].name, tpl[c].caption});
        names.append(tpl[c].name);
    }
    e.fingerprint = store::LotFingerprint(e.bidType, names, r.dataArr, r.uslOplArr);
    const QModelIndex top = m_model.topLevelOf(lot);
    e.direction = variantToText(m_model.value(top, u"ID_NAPRAV")).trimmed();
    e.rowId = variantToText(m_model.value(top, u"id_good")).trimmed().toInt();
    e.sentNumLot = variantToText(m_model.value(top, u"num_lot")).trimmed();
    return e;
}

std::optional<SendResult> TBidSender::SendBid(int selectedRows, const std::function<void()> &endEditing)
{
    // Nothing to send is said at once, not after asking whether to send it.
    if (!m_model.focusedRow().isValid()) {
        message(SendTexts::kNoLot);
        return std::nullopt;
    }
    // A selection count of zero or less is shown as 1. The count appears only in the question; it
    // does not change what is sent.
    const int n = selectedRows > 0 ? selectedRows : 1;
    MessageBoxRequest ask;
    ask.text = QStringLiteral("Выбрано заявок: ") + QString::number(n) + QStringLiteral(". ") + SendTexts::kConfirmQuestion;
    ask.caption = SendTexts::kConfirmCaption;
    ask.icon = MsgIcon::Question;
    ask.buttons = MsgButtons::YesNo;
    if (showMessageBox(ask) != MsgResult::Yes)
        return std::nullopt;
    // Committing a pending edit first means the packed values include what the trader just typed.
    if (endEditing)
        endEditing();
    // Ending the edit may have moved nothing, but read the focus again anyway.
    const QModelIndex focused = m_model.focusedRow();
    if (!focused.isValid()) {
        message(SendTexts::kNoLot);
        return std::nullopt;
    }
    // Exactly one lot goes, whatever number of rows was selected.
    const QModelIndex lot = m_model.topLevelOf(focused);
    // A second identical filing is what the trader least expects from a row
    // that looks unchanged: ask, naming the lot already filed.
    if (const std::optional<TSentLots::Lot> taken = TSentLots::of(m_model).acceptedLot(lot)) {
        MessageBoxRequest again;
        again.text = taken->numLot.isEmpty() ? SendTexts::kSendAgainNoNumber : SendTexts::kSendAgain.arg(taken->numLot);
        again.caption = SendTexts::kConfirmCaption;
        again.icon = MsgIcon::Question;
        again.buttons = MsgButtons::YesNo;
        // No is the default button, so pressing Enter does not file the lot a second time.
        again.defaultButton = MsgResult::No;
        if (showMessageBox(again) != MsgResult::Yes)
            return std::nullopt;
    }
    // nullopt is returned only when nothing is focused or the trader declines.
    return PrepareBid(lot);
}

SendResult TBidSender::PrepareBid(const QModelIndex &lot)
{
    // The message is shown for every outcome, including AlreadyFiled and NotChecked.
    SendResult r = WriteLot(lot);
    message(r.message);
    // The journal's trouble is told once and never stops the trader.
    const QString warning = takeJournalWarning();
    if (!warning.isEmpty()) {
        MessageBoxRequest w;
        w.text = warning;
        w.icon = MsgIcon::Warning;
        showMessageBox(w);
    }
    return r;
}

int TBidSender::PackLot(const QModelIndex &lotIndex)
{
    const QModelIndex lot = m_model.topLevelOf(lotIndex);
    // The current record of the terms table belongs to the top-level row
    // focused last, which need not be this lot: take the lot's own record.
    bool ok = false;
    // When id_good is not a number, -1 is passed, so no lot's terms record is taken.
    const int idGood = variantToText(m_model.value(lot, u"id_good")).trimmed().toInt(&ok);
    uslOpl_arr = PaymentTermsArrayOf(m_dm.usl_opl_db_CDS, ok ? idGood : -1);

    // A collapsed lot shows totals; its positions' own values are sent.
    if (m_model.isCollapsed(lot))
        m_model.Expand(lot);
    const int F = m_model.columnCount();
    const int P = 1 + m_model.subRowCount(lot);
    // For example, a lot with 2 sub-rows and 10 columns gives P = 3 and 60 elements. The top-level
    // row is packed first, then the sub-rows in order, with k running on across them.
    m_model.wstr_arr = QStringList(qsizetype(P) * F * 2);
    int k = 0;
    m_model.PackRow(lot, k);
    for (int i = 0; i < P - 1; ++i)
        m_model.PackRow(m_model.subRow(lot, i), k);
    // P becomes the goods number of the request.
    return P;
}

SendResult TBidSender::WriteLot(const QModelIndex &lot)
{
    using store::JournalOutcome;
    SendResult r;
    store::JournalEntry entry;
    bool journaled = false;
    // Everything, packing included, runs inside the try, so any std::exception ends as Failed with
    // its text in detail.
    try {
        r.goodsNumber = PackLot(lot);
        r.dataArr = m_model.wstr_arr;
        r.uslOplArr = uslOpl_arr;
        const int market = m_model.editorHost().marketType();
        // Without a journal, no earlier send is checked and the lot goes out at once.
        if (journal) {
            entry = entryOf(r, lot);
            // The same lot went before without an answer: it may be filed.
            if (resolveUnknown) {
                const QList<store::JournalEntry> open =
                    journal->unresolved(entry.trader, entry.firm, entry.session, entry.fingerprint);
                if (!open.isEmpty()) {
                    TSendResolver resolver(m_dm, *journal);
                    for (const store::JournalEntry &earlier : open) {
                        const Resolution res = resolver.resolve(earlier);
                        if (res.kind == Resolution::Kind::Filed) {
                            r.outcome = SendOutcome::AlreadyFiled;
                            r.journalOutcome = JournalOutcome::Accepted;
                            r.journalId = earlier.id;
                            r.numLot = res.numLot;
                            r.message = SendTexts::kAlreadyFiled.arg(res.numLot);
                            TSentLots::of(m_model).markAccepted(lot, res.numLot, earlier.id);
                            return r;
                        }
                        if (res.kind == Resolution::Kind::Unchecked) {
                            r.outcome = SendOutcome::NotChecked;
                            r.journalOutcome = JournalOutcome::Unknown;
                            r.journalId = earlier.id;
                            r.message = SendTexts::kNotChecked;
                            r.detail = res.reason;
                            return r;
                        }
                    }
                }
            }
            // The entry is opened before the request, so a process ended mid-send leaves an open
            // entry with this fingerprint for the next send to find.
            journaled = journal->begin(entry);
            r.journalId = entry.id;
            // Tests stop here as if the program were killed between the
            // journal's entry and the request.
            if (journaled && !qEnvironmentVariableIsEmpty("TRAMELO_TEST_KILL_AFTER_JOURNAL_ENTRY"))
                endProcessAtOnce();
        }
        QString errorMes;
        // Without a sessionKey function, an empty key is sent.
        const bool accepted = m_dm.GetIvosk_Loader().WriteLot(m_model.bid_type, market, int(r.dataArr.size()),
                                                             r.goodsNumber, r.dataArr, r.uslOplArr,
                                                             sessionKey ? sessionKey() : QString(), errorMes);
        r.detail = errorMes;
        // false means NotAccepted. true with error text means Refused, and the server's text is
        // shown. true without text means Accepted. For the journal, anything other than Accepted
        // is recorded as Refused.
        if (!accepted) {
            r.outcome = SendOutcome::NotAccepted;
            r.message = SendTexts::kCannotSend;
        } else if (!errorMes.isEmpty()) {
            r.outcome = SendOutcome::Refused;
            r.message = errorMes;
        } else {
            r.outcome = SendOutcome::Accepted;
            r.message = SendTexts::kSent;
        }
        r.journalOutcome = r.outcome == SendOutcome::Accepted ? JournalOutcome::Accepted : JournalOutcome::Refused;
    } catch (const std::exception &e) {
        r.outcome = SendOutcome::Failed;
        r.message = SendTexts::kCannotSend;
        r.detail = QString::fromUtf8(e.what());
        r.journalOutcome = JournalOutcomeOfFailure(e);
    }
    // Only an entry that begin opened is closed. When detail is empty and the send was not
    // accepted, the user message is recorded; for example, NotAccepted with no server text records
    // kCannotSend.
    if (journaled) {
        QString said = r.detail;
        if (said.isEmpty() && r.outcome != SendOutcome::Accepted)
            said = r.message;
        journal->finish(entry.id, r.journalOutcome, said);
    }
    // The lot number is looked up only after the entry is closed. With no journal the lot is still
    // marked accepted, with an empty number.
    if (r.outcome == SendOutcome::Accepted) {
        // The number the filed-bids view shows for the lot.
        if (journal) {
            TSendResolver resolver(m_dm, *journal);
            r.numLot = resolver.findLotNumber(entry);
            // If begin failed, the number is found but not stored in the journal.
            if (journaled)
                journal->setLotNumber(entry.id, r.numLot);
        }
        TSentLots::of(m_model).markAccepted(lot, r.numLot, r.journalId);
    }
    return r;
}

} // namespace tramelo
