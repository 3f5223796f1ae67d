#include "editor/SendBid.h"

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "editor/TermsArray.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <exception>

namespace tramelo {

const QString SendTexts::kConfirmCaption = QStringLiteral("Подать заявки");
const QString SendTexts::kConfirmQuestion =
    QStringLiteral("Вы действительно хотите подать эту заявку в торговую сессию?");
const QString SendTexts::kNoLot = QStringLiteral("Не выбран лот для передачи в торговую систему!");
const QString SendTexts::kCannotSend = QStringLiteral("Не могу передать заявку серверу торговой системы !");
const QString SendTexts::kSent = QStringLiteral("Заявка передана! Проверьте ее наличие в торговой системе!");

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
    sessionKey = [this] { return m_dm.ClientLogin1.SessionKey(); };
}

std::optional<SendResult> TBidSender::SendBid(int selectedRows, const std::function<void()> &endEditing)
{
    // Nothing to send is said at once, not after asking whether to send it.
    if (!m_model.focusedRow().isValid()) {
        message(SendTexts::kNoLot);
        return std::nullopt;
    }
    const int n = selectedRows > 0 ? selectedRows : 1;
    MessageBoxRequest ask;
    ask.text = QStringLiteral("Выбрано заявок: ") + QString::number(n) + QStringLiteral(". ") + SendTexts::kConfirmQuestion;
    ask.caption = SendTexts::kConfirmCaption;
    ask.icon = MsgIcon::Question;
    ask.buttons = MsgButtons::YesNo;
    if (showMessageBox(ask) != MsgResult::Yes)
        return std::nullopt;
    if (endEditing)
        endEditing();
    // Ending the edit may have moved nothing, but read the focus again anyway.
    const QModelIndex focused = m_model.focusedRow();
    if (!focused.isValid()) {
        message(SendTexts::kNoLot);
        return std::nullopt;
    }
    // Exactly one lot goes, whatever number of rows was selected.
    return PrepareBid(m_model.topLevelOf(focused));
}

SendResult TBidSender::PrepareBid(const QModelIndex &lot)
{
    SendResult r = WriteLot(lot);
    message(r.message);
    return r;
}

int TBidSender::PackLot(const QModelIndex &lotIndex)
{
    const QModelIndex lot = m_model.topLevelOf(lotIndex);
    // The current record of the terms table belongs to the top-level row
    // focused last, which need not be this lot: take the lot's own record.
    bool ok = false;
    const int idGood = variantToText(m_model.value(lot, u"id_good")).trimmed().toInt(&ok);
    uslOpl_arr = PaymentTermsArrayOf(m_dm.usl_opl_db_CDS, ok ? idGood : -1);

    // A collapsed lot shows totals; its positions' own values are sent.
    if (m_model.isCollapsed(lot))
        m_model.Expand(lot);
    const int F = m_model.columnCount();
    const int P = 1 + m_model.subRowCount(lot);
    m_model.wstr_arr = QStringList(qsizetype(P) * F * 2);
    int k = 0;
    m_model.PackRow(lot, k);
    for (int i = 0; i < P - 1; ++i)
        m_model.PackRow(m_model.subRow(lot, i), k);
    return P;
}

SendResult TBidSender::WriteLot(const QModelIndex &lot)
{
    SendResult r;
    try {
        r.goodsNumber = PackLot(lot);
        r.dataArr = m_model.wstr_arr;
        r.uslOplArr = uslOpl_arr;
        const int market = m_model.editorHost().marketType();
        QString errorMes;
        const bool accepted = m_dm.GetIvosk_Loader().WriteLot(m_model.bid_type, market, int(r.dataArr.size()),
                                                             r.goodsNumber, r.dataArr, r.uslOplArr,
                                                             sessionKey ? sessionKey() : QString(), errorMes);
        r.detail = errorMes;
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
    } catch (const std::exception &e) {
        r.outcome = SendOutcome::Failed;
        r.message = SendTexts::kCannotSend;
        r.detail = QString::fromUtf8(e.what());
    }
    return r;
}

} // namespace tramelo
