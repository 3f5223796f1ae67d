// The archive page: its own session choice and the archive markers of every
// read it makes.
#include "ViewsSupport.h"

#include "support/MessageBoxRecorder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;
using namespace tramelo::viewnames;

namespace {

// One recording exchange per set of view templates.
ExchangeProcess &recording(ViewTemplateSet set = ViewTemplateSet::Full)
{
    if (set == ViewTemplateSet::Full) {
        static ExchangeProcess full(exchangeArgs(set, {QStringLiteral("--test-control")}));
        return full;
    }
    static ExchangeProcess shown(exchangeArgs(set, {QStringLiteral("--test-control")}));
    return shown;
}

// The archive markers the requests of one provider carried, in order: the
// value of its vsFromOff (or sFromOff) parameter.
QStringList markers(ExchangeProcess &exchange, const QString &provider)
{
    // A provider's parameter packet holds name and value as neighbouring
    // items; an interface call has a part of that name.
    static const QRegularExpression packet(QStringLiteral(">\\w*FromOff</V>\\s*<V[^>]*?(?:/>|>([^<]*)</V>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rpc(QStringLiteral("<(\\w*FromOff)[^>]*?(?:/>|>([^<]*)</\\1>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const auto &r : exchange.requests()) {
        const QString body = QString::fromUtf8(r.body);
        if (!body.contains(provider))
            continue;
        if (const auto m = packet.match(body); m.hasMatch())
            out.append(m.captured(1));
        else if (const auto n = rpc.match(body); n.hasMatch())
            out.append(n.captured(2));
        else
            out.append(QStringLiteral("?"));
    }
    return out;
}

void chooseArchived(Tdata_Mod &dm, TUniArchViewPage &page, int session)
{
    dm.GetArchSessionsData(QStringLiteral("OILYES"));
    ASSERT_TRUE(dm.arch_sess_CDS.locate(u"ID_SESSION", session));
    page.chooseSession();
}

} // namespace

// The archive against each set of view templates the exchange serves.
class ArchivePages : public ViewTemplateTest {
protected:
    ExchangeProcess &recorder() const { return recording(GetParam()); }
    QStringList markers(const QString &provider) const { return ::markers(recorder(), provider); }
};
INSTANTIATE_VIEW_TEMPLATES(ArchivePages);

TEST(ArchiveView, SearchWithoutASessionWarnsAndSendsNothing)
{
    auto dm = viewDataModule(recording());
    MessageBoxRecorder boxes;
    TUniArchViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    recording().resetControl();
    page.GetFirstPage(512, 77);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Не выбрана сессия из архива!"));
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(recording().requests().isEmpty());
    EXPECT_EQ(page.model.rowCount(), 0);
}

TEST_P(ArchivePages, EveryReadCarriesItsMarker)
{
    auto dm = viewDataModule(recorder());
    chooseSession(*dm, 512); // the main window's session plays no part
    TUniArchViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    recorder().resetControl();
    chooseArchived(*dm, page, 481);
    EXPECT_EQ(markers(QStringLiteral("sessions_OP")), QStringList{QStringLiteral("OILYES")});
    EXPECT_EQ(page.numberText, QStringLiteral("481"));
    EXPECT_EQ(page.vTypeSessionOff.toInt(), 4);
    EXPECT_FALSE(page.timeText.isEmpty());

    recorder().resetControl();
    page.GetFirstPage(512, 77);
    EXPECT_EQ(page.id_session_view, 481);
    EXPECT_EQ(page.totalText, QStringLiteral("2"));
    EXPECT_EQ(markers(QStringLiteral("GetViewBidCountN")), QStringList{QStringLiteral("YES")});
    EXPECT_EQ(markers(QStringLiteral("odpViewN")), QStringList{QStringLiteral("YES")});

    // Sales: the analogue column stays hidden, so an analogue's details
    // come from the archive as any other's.
    page.iShowVgPanel = 1;
    recorder().resetControl();
    const auto details = page.loadDetails(rowOfGood(page, 1029));
    ASSERT_TRUE(details.has_value());
    EXPECT_FALSE(details->bid.isEmpty());
    EXPECT_EQ(details->participant.size(), 6);
    EXPECT_EQ(markers(QStringLiteral("opGetVgDataTemplate")), QStringList{QStringLiteral("YES")});
    EXPECT_EQ(markers(QStringLiteral("odpGetVgFirmData")), QStringList{QStringLiteral("YES")});
    EXPECT_EQ(markers(QStringLiteral("opGetNameOkrb")), QStringList{QStringLiteral("YES")});
    EXPECT_EQ(details->nameOkrb, QStringLiteral("Прутки горячекатаные арматурные"));

    // With the analogue column shown, a negative ANALOG reads the original goods.
    page.model.setColumnVisible(page.model.columnIndex(u"IS_TRADE_ANALOGUES"), true);
    recorder().resetControl();
    ASSERT_TRUE(page.loadDetails(rowOfGood(page, 1029)).has_value());
    EXPECT_EQ(markers(QStringLiteral("opGetVgDataTemplate")), QStringList{QStringLiteral("GOODS_ORIGINAL")});
    EXPECT_EQ(markers(QStringLiteral("opGetNameOkrb")), QStringList{QStringLiteral("YES")});
}

TEST_P(ArchivePages, TheEditorsMarkerOfALot)
{
    auto dm = viewDataModule(exchange());
    TUniArchViewPage page(*dm, 0);
    setUpPage(page, kSale, kAllBids);
    chooseArchived(*dm, page, 481);
    page.GetFirstPage(0, 77);
    const struct {
        const char *name;
        int idGood;
        QVariant sessionType;
        QString marker;
    } cases[] = {
        {"an analogue in a session with analogues", 1029, 4, QStringLiteral("GOODS_ORIGINAL")},
        {"an analogue in another session", 1029, 1, QStringLiteral("OFF")},
        {"no analogue", 1030, 4, QStringLiteral("OFF")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page.vTypeSessionOff = c.sessionType;
        QString idGood, addGood, marker;
        page.GetLotIdGoods(rowOfGood(page, c.idGood), idGood, addGood, marker);
        EXPECT_EQ(idGood, QString::number(c.idGood));
        EXPECT_TRUE(addGood.isEmpty());
        EXPECT_EQ(marker, c.marker);
    }
    // Only the two views of the archive selector; the own bids name the trader.
    page.viewName = kMyBids;
    page.GetFirstPage(0, 77);
    EXPECT_EQ(lotNumbers(page), QStringList{QStringLiteral("2")});
    EXPECT_TRUE(page.sParams.startsWith(QStringLiteral("481;продажа;77;Мои заявки;")));
}
