#pragma once

#include <QDialog>
#include <QList>

class QGroupBox;
class QPushButton;

namespace tramelo {

// The service menu: one button per connection the discovery service offers.
class TfmRovianMenu : public QDialog {
    Q_OBJECT
public:
    explicit TfmRovianMenu(QWidget *parent = nullptr);

    // Everything ShowServiceMenu does before showing: caption, one button
    // per line of the entries text, height and position.
    void prepare(const QString &caption, const QString &entries);
    // The chosen entry once closed with OK, else -1.
    int choice() const;

    QGroupBox *gbChoice;
    QPushButton *btnDummy1;
    QPushButton *btnDummy2;
    QList<QPushButton *> buttons;
    int FChoice = 0;
    int Tag = 0; // number of entries

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace tramelo
