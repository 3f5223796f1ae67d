#pragma once

// Helpers of the view tests: the data module pointed at an exchange, a view
// page with its selectors set, and the page's rows as the grid shows them.

#include "editor/EditorHost.h"
#include "login/ClientLogin.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/Session.h"
#include "views/UniViewPage.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tramelo::test {

// The sets of view templates the exchange can serve: the full one lists the
// identifiers, PRECISION and ANALOG as hidden columns; the other lists only
// the columns a view shows, as a server may. The rows of a page carry every
// field either way, and the views must behave the same against both.
enum class ViewTemplateSet { Full, ShownOnly };

// The exchange's arguments for a set, before any others a test adds.
inline QStringList exchangeArgs(ViewTemplateSet set, QStringList more = {})
{
    if (set == ViewTemplateSet::ShownOnly)
        more << QStringLiteral("--view-template") << QStringLiteral("shown");
    return more;
}

// One exchange per set for the tests of a program that only read from it.
inline ExchangeProcess &viewExchange(ViewTemplateSet set)
{
    if (set == ViewTemplateSet::Full)
        return sharedExchange();
    static ExchangeProcess shown(exchangeArgs(set));
    return shown;
}

// Tests run once against each set of templates.
class ViewTemplateTest : public testing::TestWithParam<ViewTemplateSet> {
protected:
    ExchangeProcess &exchange() const { return viewExchange(GetParam()); }
    QStringList exchangeArgs(QStringList more = {}) const { return test::exchangeArgs(GetParam(), std::move(more)); }
};

inline void PrintTo(ViewTemplateSet set, std::ostream *os)
{
    *os << (set == ViewTemplateSet::Full ? "the full template" : "the shown columns only");
}

inline std::string templateSetName(const testing::TestParamInfo<ViewTemplateSet> &info)
{
    return info.param == ViewTemplateSet::Full ? "FullTemplate" : "ShownColumnsOnly";
}

#define INSTANTIATE_VIEW_TEMPLATES(suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Templates, suite,                                                                      \
                             testing::Values(::tramelo::test::ViewTemplateSet::Full,                          \
                                             ::tramelo::test::ViewTemplateSet::ShownOnly),                     \
                             ::tramelo::test::templateSetName)

inline std::unique_ptr<Tdata_Mod> viewDataModule(ExchangeProcess &exchange)
{
    auto dm = std::make_unique<Tdata_Mod>();
    dm->SetServiceBase(exchange.baseUrl());
    return dm;
}

// The session chosen in the main window: its type becomes the current one.
inline void chooseSession(Tdata_Mod &dm, int session)
{
    dm.GetSessionsData(QStringLiteral("OIL"));
    CurrentSessionType() = dm.sessions_CDS.locate(u"ID_SESSION", session)
                               ? dm.sessions_CDS.fieldByName(u"id_session_type").value()
                               : QVariant();
}

// A filed-bids page with its columns built and its selectors set.
inline void setUpPage(TUniViewPage &page, const QString &direction, const QString &view, const QString &pageSize = {})
{
    page.buildColumns();
    page.direction = direction;
    page.viewName = view;
    if (!pageSize.isEmpty())
        page.pageSizeText = pageSize;
    page.setReasonRejectColumn();
}

inline void setFilter(TUniViewPage &page, const char *column, const QString &text)
{
    const int c = page.model.columnIndex(QString::fromLatin1(column));
    ASSERT_GE(c, 0) << column;
    page.filterTexts[c] = text;
}

// Lots of the page by their number, in order.
inline QStringList lotNumbers(const TUniViewPage &page)
{
    QStringList out;
    for (int r = 0; r < page.model.rowCount(); ++r)
        out.append(page.model.displayText(page.model.index(r, page.model.columnIndex(u"NUM_LOT"))));
    return out;
}

// The row of a lot or sub-lot by id_good.
inline QModelIndex rowOfGood(const TUniViewPage &page, int idGood, const char *column = "NUM_LOT")
{
    return page.model.indexOfGood(idGood, page.model.columnIndex(QString::fromLatin1(column)));
}

inline QString cellText(const TUniViewPage &page, int idGood, const char *column)
{
    return page.model.displayText(rowOfGood(page, idGood, column));
}

// A login component that hands over the key of a password login at the
// exchange ("demo" is trader 77 of firm 12), as the login dialog would.
class SeededLogin : public LoginUi {
public:
    explicit SeededLogin(QString key) : m_key(std::move(key)) { setLoginUi(this); }
    ~SeededLogin() override { setLoginUi(nullptr); }
    bool showLoginDialog(LoginDialogArgs &args) override
    {
        args.SessionKey = m_key;
        return true;
    }
    // Logs the data module's login component in; returns the key.
    static QString logIn(Tdata_Mod &dm, ExchangeProcess &exchange, const QString &login = QStringLiteral("demo"))
    {
        SeededLogin ui(sessionKeyFor(exchange, login));
        dm.ClientLogin1.LoginURL = exchange.baseUrl();
        dm.ClientLogin1.SoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
        dm.ClientLogin1.Execute();
        return dm.ClientLogin1.SessionKey();
    }

private:
    QString m_key;
};

} // namespace tramelo::test
