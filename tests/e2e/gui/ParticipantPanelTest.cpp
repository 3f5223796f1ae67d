// The participant panel of a broker end to end: clients, their agreements
// and their branches, against the local exchange.
#include "MainWindowFixture.h"
#include "support/KeyInput.h"

#include <QAction>
#include <QComboBox>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

class ParticipantPanel : public test::MainWindowTest {
protected:
    QString cell(int column) const { return form.cxGrid1TableView1->item(0, column)->text(); }
};

// The agreement type is picked in its cell only for a client with two
// agreements, and only until the branch list is used; the cell never goes on
// showing the agreement of the client chosen before.
TEST_F(ParticipantPanel, AgreementTypeIsPickedUntilABranchIsChosen)
{
    connectAs(QStringLiteral("broker"));
    choose(form.name_session_LookCombo, 512);
    ASSERT_TRUE(form.client_show_TB->isVisible());
    form.client_show_TB->trigger();
    ASSERT_EQ(form.show_client_combo, 1);
    QComboBox *agreements = form.ClAgreementsComboBox;

    // One commission agreement: shown, nothing to pick.
    test::chooseByKeys(form.ClientComboBox, QStringLiteral("ЧТУП \"АгроМеталлСнаб\""));
    EXPECT_EQ(cell(Tmain_Form::ClRegNumColumn), QStringLiteral("2345678001"));
    EXPECT_EQ(cell(Tmain_Form::TypeAgreementColumn), QStringLiteral("Комиссии"));
    EXPECT_EQ(form.iShowAgreementsComboBox, 0);
    EXPECT_FALSE(agreements->isEnabled());

    // Two agreements: the emptied cell becomes a drop-down.
    test::chooseByKeys(form.ClientComboBox, QStringLiteral("ООО \"Лесторгинвест\""));
    EXPECT_EQ(form.id_firm_client, 1234567);
    EXPECT_EQ(cell(Tmain_Form::TypeAgreementColumn), QString());
    EXPECT_EQ(agreements->currentIndex(), -1);
    EXPECT_EQ(form.iShowAgreementsComboBox, 1);
    EXPECT_TRUE(agreements->isEnabled());
    test::chooseByKeys(agreements, QStringLiteral("Поручения"));
    EXPECT_EQ(cell(Tmain_Form::TypeAgreementColumn), QStringLiteral("Поручения"));
    // The client's branches are listed.
    ASSERT_EQ(form.FirmBranchComboBox->count(), 2);
    EXPECT_FALSE(form.cxGrid1TableView1->isColumnHidden(Tmain_Form::FirmBranchColumn));

    // A branch chosen: the agreement cell is a plain cell again.
    test::chooseByKeys(form.FirmBranchComboBox, QStringLiteral("Обособленное подразделение \"Лесторгинвест-Пинск\""));
    EXPECT_EQ(form.vid_firm_branch, QVariant(1234501));
    EXPECT_EQ(form.iShowAgreementsComboBox, 0);
    EXPECT_FALSE(agreements->isEnabled());
    EXPECT_EQ(cell(Tmain_Form::TypeAgreementColumn), QStringLiteral("Поручения"));

    // Choosing the client again offers the pick again; merely opening the
    // branch list ends it as well.
    test::chooseByKeys(form.ClientComboBox, QStringLiteral("ЧТУП \"АгроМеталлСнаб\""));
    test::chooseByKeys(form.ClientComboBox, QStringLiteral("ООО \"Лесторгинвест\""));
    ASSERT_TRUE(agreements->isEnabled());
    form.FirmBranchComboBox->showPopup();
    EXPECT_EQ(form.iShowAgreementsComboBox, 0);
    EXPECT_FALSE(agreements->isEnabled());
    form.FirmBranchComboBox->hidePopup();
    EXPECT_TRUE(form.vid_firm_branch.isNull()) << "no branch chosen yet";

    // A client without agreements is told so and changes nothing else.
    boxes.clear();
    test::chooseByKeys(form.ClientComboBox, QStringLiteral("ОДО \"Нефтехимтрейд\""));
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("У выбранного Вами клиента отсутствуют договор комиссии или договор поручения!")})
        << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(form.iShowAgreementsComboBox, 0);
}

} // namespace
