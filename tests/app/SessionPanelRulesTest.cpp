// The rules of the participant and session panel, as tables: whose branches
// are listed, which stages still take bids, goods-group codes by name, and
// what a client's agreements do to the agreement cell.
#include "app/SessionPanelRules.h"

#include <gtest/gtest.h>

using namespace tramelo;

// Each row gives branchFirmId the broker flag, the client cell and the registration number. A
// broker's firm id is read from a prefix of the trimmed number, chosen by the number's length.
// "0000031001" has ten characters, so its first seven, "0000031", are read as 31. "1234001" has
// seven, so its first four give 1234.
TEST(SessionPanelRules, FirmWhoseBranchesAreListed)
{
    // Stands for a chosen client; only whether the cell holds a value matters, not its text.
    const QVariant chosen = QStringLiteral("ООО \"Лесторгинвест\"");
    const struct {
        const char *name;
        bool broker;
        QVariant client;
        const char *regNumber;
        // -1 is the answer for no firm: no client chosen yet, or a number that yields no id.
        int expected;
    } cases[] = {
        {"the own firm", false, QVariant(), "", 12},
        {"the own firm, whatever the cells hold", false, chosen, "1234567001", 12},
        {"a broker before a client is chosen", true, QVariant(), "1234567001", -1},
        {"ten digits: the first seven", true, chosen, "1234567001", 1234567},
        {"leading zeros", true, chosen, "0000031001", 31},
        {"seven characters: the first four", true, chosen, "1234001", 1234},
        {"six characters: none", true, chosen, "234001", -1},
        {"empty: none", true, chosen, "", -1},
        {"blanks around a fixed-width number", true, chosen, " 1234567001  ", 1234567},
        {"not a number", true, chosen, "РБ-1234567", -1},
        {"too long for a firm identifier", true, chosen, "99999999999001", -1},
        {"an emptied cell is still a cell", true, QString(), "1234567001", 1234567},
    };
    // The last argument, 12, is the own firm's id, which a non-broker gets back whatever the cells
    // hold. For a broker, an invalid QVariant means no client yet, while a QVariant holding an
    // empty string still counts as a chosen client.
    for (const auto &c : cases)
        EXPECT_EQ(TSessionPanelRules::branchFirmId(c.broker, c.client, QString::fromUtf8(c.regNumber), 12), c.expected)
            << c.name;
}

TEST(SessionPanelRules, StagesThatTakeBids)
{
    // Stages 1, 3, 5 and 6 take bids and 4, 7 and 8 do not; only these stages are checked.
    const struct {
        int stage;
        bool takes;
    } cases[] = {{1, true}, {3, true}, {4, false}, {5, true}, {6, true}, {7, false}, {8, false}};
    for (const auto &c : cases)
        EXPECT_EQ(TSessionPanelRules::stageTakesBids(c.stage), c.takes) << c.stage;
    // The message puts the session number into fixed text, so any change to the wording fails
    // here.
    EXPECT_EQ(TSessionPanelRules::stageClosedMessage(517),
              QStringLiteral("На выбранную Вами сессию №517 завершена процедура приема заявок. В связи с этим "
                             "подаваемые Вами на эту сессию заявки торговой системой приняты быть не могут!"));
}

TEST(SessionPanelRules, GoodsGroupCodeByName)
{
    // A flat list of pairs, a name followed by its code; one name may appear twice with different
    // codes.
    const QStringList groups = {"Нефтепродукты", "11", "Лесоматериалы", "12", "Нефтепродукты", "14"};
    const struct {
        const char *name;
        QStringList saArray;
        const char *text;
        const char *code;
    } cases[] = {
        {"a name", groups, "Лесоматериалы", "12"},
        {"two of one name: the first", groups, "Нефтепродукты", "11"},
        {"a name not listed", groups, "Металлопрокат", "-1"},
        {"no name chosen", groups, "", "-1"},
        {"a code is no name", groups, "12", "-1"},
        {"letters' case counts", groups, "нефтепродукты", "-1"},
        {"no groups", {}, "Нефтепродукты", "-1"},
        {"a last name without a code", {"Нефтепродукты", "11", "Лесоматериалы"}, "Лесоматериалы", "-1"},
        {"a name that reads like the code before it", {"Уголь", "15", "15", "16"}, "15", "16"},
    };
    // findItem matches names only, at even positions, exactly and case-sensitively, and returns
    // the code after the first match or "-1". In {"Уголь","15","15","16"}, the "15" at index 1 is
    // a code and is skipped. The "15" at index 2 is a name, so the answer is "16".
    for (const auto &c : cases)
        EXPECT_EQ(TSessionPanelRules::findItem(c.saArray, QString::fromUtf8(c.text)), QString::fromUtf8(c.code))
            << c.name;

    // Splits the pairs into parallel lists. A trailing name without a code gets a null code, so
    // both lists keep the same length.
    const auto items = TSessionPanelRules::goodsGroupItems({"Нефтепродукты", "11", "Лесоматериалы"});
    EXPECT_EQ(items.names, (QStringList{"Нефтепродукты", "Лесоматериалы"}));
    EXPECT_EQ(items.codes, (QStringList{"11", QString()}));
}

// agreementChoice takes the number of agreements and the kind of the only one. With none it
// reports that and changes nothing. With one it writes the kind's text into the cell. With two it
// empties the cell for a pick, and with more it leaves the cell alone. Branches load whenever
// there is at least one agreement.
TEST(SessionPanelRules, AgreementsOfTheChosenClient)
{
    using Choice = TSessionPanelRules::AgreementChoice;
    // Kind 20 writes the commission text and 21 the agency text; a kind with no value falls back
    // to the agency text.
    const struct {
        const char *name;
        int count;
        QVariant kind;
        bool none, setCell;
        const char *cell;
        bool pick, branches;
    } cases[] = {
        {"none: said, nothing changed", 0, QVariant(), true, false, "", false, false},
        {"a commission agreement", 1, 20, false, true, "Комиссии", false, true},
        {"an agency agreement", 1, 21, false, true, "Поручения", false, true},
        {"an agreement of no known kind", 1, QVariant(), false, true, "Поручения", false, true},
        {"two: picked in the emptied cell", 2, 20, false, true, "", true, true},
        {"more than two: the cell as it is", 3, 20, false, false, "", false, true},
    };
    for (const auto &c : cases) {
        const Choice r = TSessionPanelRules::agreementChoice(c.count, c.kind);
        EXPECT_EQ(r.none, c.none) << c.name;
        EXPECT_EQ(r.setCell, c.setCell) << c.name;
        EXPECT_EQ(r.cellText, QString::fromUtf8(c.cell)) << c.name;
        EXPECT_EQ(r.pick, c.pick) << c.name;
        EXPECT_EQ(r.loadBranches, c.branches) << c.name;
    }
}
