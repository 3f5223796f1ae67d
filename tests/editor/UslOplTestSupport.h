#pragma once

// What the payment-terms and delivery-period frames read from the main
// window and the editor, supplied by the tests: the session start and one
// focused row held as named values.

#include "editor/EditorHost.h"
#include "editor/TermsControls.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace tramelo::test {

class TermsHost : public TEditorHost {
public:
    QString start; // the session start as the session panel shows it

    int idTrader() const override { return 77; }
    int idFirm() const override { return 12; }
    QString traderFio() const override { return {}; }
    QString firmShortName() const override { return {}; }
    QString brokerRegNumber() const override { return {}; }
    bool actingForClient() const override { return false; }
    QString clientRegNumber() const override { return {}; }
    QString clientName() const override { return {}; }
    QVariant firmBranch() const override { return {}; }
    QString sessionNumberText() const override { return QStringLiteral("512"); }
    QString sessionStartText() const override { return start; }
    int marketType() const override { return 1; }
    QVariant priceStepPercent() const override { return {}; }
    QString goodsGroupText() const override { return {}; }
    int goodsGroupCode() const override { return 11; }
    void setBidCount(int) override {}
};

// One focused row; field names compared without regard to case, as the
// editor's look-up by name does.
class TermsRow : public FocusedRowAccess {
public:
    bool focused = true;
    QMap<QString, QVariant> values; // keys in lower case

    bool hasFocusedRow() const override { return focused; }
    QVariant fieldValue(const QString &name) const override
    {
        return focused ? values.value(name.toLower()) : QVariant();
    }
    void setFieldValue(const QString &name, const QVariant &value) override
    {
        if (focused)
            values[name.toLower()] = value;
    }
};

// Index of the item with that text; -1 when the list lacks it.
inline int itemIndex(const TermsList &list, const QString &text)
{
    return list.indexOfText(text);
}

inline QStringList itemTexts(const TermsList &list)
{
    QStringList out;
    for (const TermsListItem &i : list.items)
        out.append(i.text);
    return out;
}

} // namespace tramelo::test
