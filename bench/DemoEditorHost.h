#pragma once

#include "editor/EditorHost.h"

#include <QString>
#include <QVariant>

namespace tramelo::bench {

// The demo trader of the local exchange's seed, in session 512, as the
// editor benchmarks need the window to describe it.
struct DemoEditorHost : TEditorHost {
    QVariant priceStep; // the session's price step, none by default

    int idTrader() const override { return 77; }
    int idFirm() const override { return 12; }
    QString traderFio() const override { return QStringLiteral("Ковалев Андрей Николаевич"); }
    QString firmShortName() const override { return QStringLiteral("ОАО \"Полесьенефтепродукт\""); }
    QString brokerRegNumber() const override { return QStringLiteral("0000012001"); }
    bool actingForClient() const override { return false; }
    QString clientRegNumber() const override { return {}; }
    QString clientName() const override { return {}; }
    QVariant firmBranch() const override { return {}; }
    QString sessionNumberText() const override { return QStringLiteral("512"); }
    QString sessionStartText() const override { return {}; }
    int marketType() const override { return 1; }
    QVariant priceStepPercent() const override { return priceStep; }
    QString goodsGroupText() const override { return QStringLiteral("Нефтепродукты"); }
    int goodsGroupCode() const override { return 11; }
    void setBidCount(int) override {}
};

} // namespace tramelo::bench
