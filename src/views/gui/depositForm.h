#pragma once

#include "views/Deposit.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace tramelo {

class Tdata_Mod;

// The deposit window "Задаток": the deposit figures of the participant (and
// of a broker's clients) for the chosen session. The filed-bids view creates
// it hidden, loads it and shows or hides it with its deposit button.
class TdepositForm : public QWidget {
    Q_OBJECT
public:
    explicit TdepositForm(Tdata_Mod &dataModule, QWidget *parent = nullptr);

    // Reloads the figures; raises when the read fails.
    void GetDepositInfoData(int id_trader, int id_firm, int id_session, const QString &vsIdnaprav);

    TDepositData &depositData() { return m_data; }
    TDepositModel &model() { return *m_model; }
    QTableView *grid() const { return m_grid; }

    // The load the filed-bids view's deposit button asks for, shown in this
    // window; the view applies the returned button state.
    DepositButtonState depositBtnClick(const DepositContext &ctx, bool buttonDown, int &iDepositBtnVFirst);

signals:
    // The close box was used (FormClose): the view releases its deposit
    // button (resetDepositBtn) and repaints its bid tree (repaintUniView).
    void closedByUser();
    // The focused row of the grid changed: the view repaints its bid tree.
    void focusedRecordChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showFigures();

    TDepositData m_data;
    TDepositModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QWidget *m_topPanel = nullptr;
    QLabel *m_minSumDepValue = nullptr;
    QWidget *m_bottomPanel = nullptr;
};

} // namespace tramelo
