#pragma once

#include <QDate>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tramelo {

class THintLine;

class TUslOplIntrnlNew;

// The payment-terms frame shown in the drop-down of the editor's payment-terms
// field. It shows the state of its logic and forwards what the user does;
// when the logic is done the frame hides its parent (the pop-up window), or
// itself when it has none. Controls carry the names the logic's comments use.
class TUslOplFrame : public QWidget {
    Q_OBJECT
public:
    explicit TUslOplFrame(TUslOplIntrnlNew &logic, QWidget *parent = nullptr);

    TUslOplIntrnlNew &logic() { return m_logic; }

    QLabel *Label1 = nullptr;
    QComboBox *cxLookupComboBox1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *cxMaskEditPrep = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *cxMaskEditPrepDay = nullptr;
    QComboBox *cxComboBox3 = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *cxLookupComboBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLineEdit *cxDateEditPrep = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *cxMaskEditDelay = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *cxMaskEditDelayDay = nullptr;
    QComboBox *cxComboBox5 = nullptr;
    QLabel *Label7 = nullptr;
    QComboBox *cxLookupComboBox3 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QLineEdit *cxDateEditDelay = nullptr;
    QPlainTextEdit *cxMemo1 = nullptr;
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void hidePopup();
    void dateEdited(QLineEdit *edit, bool prepayment);

    TUslOplIntrnlNew &m_logic;
    // The dates last shown, so that a date being typed is not overwritten.
    QDate m_shownPrepDate;
    QDate m_shownDelayDate;
};

} // namespace tramelo
