#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tramelo {

class THintLine;

class TdeliveryPeriod;

// The delivery-period frame shown in the drop-down of the editor's
// delivery-period field. It shows the state of its logic and forwards what
// the user does; when the logic is done it hides its parent (the pop-up
// window), or itself when it has none.
class TDeliveryPeriodFrame : public QWidget {
    Q_OBJECT
public:
    explicit TDeliveryPeriodFrame(TdeliveryPeriod &logic, QWidget *parent = nullptr);

    TdeliveryPeriod &logic() { return m_logic; }

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *begin_period_Combo = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *delivery_period_Combo = nullptr;
    QComboBox *cxLookupComboBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *start_date_Label = nullptr;
    QLineEdit *start_date_Edit = nullptr;
    QLabel *end_date_Label = nullptr;
    QLineEdit *end_date_Edit = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    // Beside the buttons: why a key did nothing.
    THintLine *hintLine = nullptr;

    // "Сохранить": the logic checks and, when it is done, hides the pop-up;
    // a refused check leaves everything as typed and puts the keyboard on
    // the control at fault.
    void save();
    // The control the last refusal was about gets the keyboard.
    void focusFault();

signals:
    // Around "Сохранить": its messages may close the pop-up for a while.
    void saving();
    void saved(bool done);

private:
    void sync();
    void hidePopup();

    TdeliveryPeriod &m_logic;
};

} // namespace tramelo
