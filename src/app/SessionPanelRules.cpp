/*
 * Provides stateless rules for the session panel: the firm a branch belongs to, whether a stage
 * takes bids, and the goods-group pairs. It also decides how the agreement cell is handled for a
 * given agreement count.
 */
#include "app/SessionPanelRules.h"

namespace tramelo {

const QString TSessionPanelRules::kNoAgreements =
    QStringLiteral("У выбранного Вами клиента отсутствуют договор комиссии или договор поручения!");

int TSessionPanelRules::branchFirmId(bool brokerWithClients, const QVariant &clientCell, const QString &clientRegNumber,
                                     int idFirm)
{
    // A firm that is not a broker with clients uses its own id. A broker gets -1 when no client is
    // chosen or the registration number is unusable.
    if (!brokerWithClients)
        return idFirm;
    if (clientCell.isNull())
        return -1;
    // A fixed-width field may come padded with blanks.
    const QString reg = clientRegNumber.trimmed();
    if (reg.size() < 7)
        return -1;
    bool ok = false;
    // The last three characters are dropped and the rest is parsed. Example: "1234567" gives 1234,
    // and a number shorter than 7 characters gives -1.
    const int id = reg.left(reg.size() - 3).toInt(&ok);
    return ok ? id : -1;
}

bool TSessionPanelRules::stageTakesBids(int idSessionStage)
{
    // Stages up to 6 take bids, except stage 4. So 5 is open, while 4 and 7 are not.
    return idSessionStage != 4 && idSessionStage <= 6;
}

QString TSessionPanelRules::stageClosedMessage(int idSession)
{
    return QStringLiteral("На выбранную Вами сессию №") + QString::number(idSession)
        + QStringLiteral(" завершена процедура приема заявок.")
        + QStringLiteral(" В связи с этим подаваемые Вами на эту сессию заявки")
        + QStringLiteral(" торговой системой приняты быть не могут!");
}

TSessionPanelRules::GoodsGroupItems TSessionPanelRules::goodsGroupItems(const QStringList &saArray)
{
    GoodsGroupItems items;
    for (qsizetype k = 0; 2 * k < saArray.size(); ++k) {
        items.names.append(saArray.at(2 * k));
        // A trailing name without a code gets an empty code, so the names and codes lists keep the
        // same length.
        items.codes.append(2 * k + 1 < saArray.size() ? saArray.at(2 * k + 1) : QString());
    }
    return items;
}

QString TSessionPanelRules::findItem(const QStringList &saArray, const QString &name)
{
    // A code that happens to read like the name is no match.
    for (qsizetype i = 0; i + 1 < saArray.size(); i += 2) {
        if (saArray.at(i) == name)
            return saArray.at(i + 1);
    }
    // Stepping by two compares only names, and a trailing unpaired name is never matched. "-1" is
    // returned when the name is absent.
    return QStringLiteral("-1");
}

TSessionPanelRules::AgreementChoice TSessionPanelRules::agreementChoice(int count, const QVariant &kind)
{
    AgreementChoice r;
    if (count <= 0) {
        r.none = true;
        return r;
    }
    r.loadBranches = true;
    if (count == 1) {
        r.setCell = true;
        // A single agreement fills the cell directly. A kind of 20 selects one label and every
        // other kind selects the other.
        r.cellText = kind.toInt() == 20 ? QStringLiteral("Комиссии") : QStringLiteral("Поручения");
    } else if (count == 2) {
        // The cell is emptied for the pick: it must not go on showing the
        // agreement of the client chosen before.
        r.pick = true;
        r.setCell = true;
    }
    return r;
}

} // namespace tramelo
