#pragma once

#include "editor/BidTemplate.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace tramelo {

class TEditorHost;

// The text a field's value travels as, in list requests and in WriteLot:
// empty for null; a date field as "dd.mm.yyyy"; numbers in the shortest
// general form (15 significant digits) with a decimal comma and no grouping;
// check boxes "True"/"False"; strings as they are. Carriage returns go and
// each line feed becomes one blank, so no element holds a line break.
QString PackValueText(const QVariant &value, const EditorColumn &column);

// What the system fields of a row are filled from.
struct PackContext {
    const TEditorHost *host = nullptr;
    int bidType = 0;
    int typeMarket = 0;
};

// Sets the row's system fields (trader, firm, client, goods group, market,
// session, branch; num_lot emptied for a lot of another session) from the
// session context. Only an editor with a column named name_good has them;
// without one, or without a host, the row is left alone.
void FillSystemFields(const BidTemplate &tpl, QVector<QVariant> &row, const PackContext &ctx);

// Fills the row's system fields, then writes its field-identifier/value
// pairs into arr from index k on, in column order (arr grows when it is too
// short); k ends past the last pair.
void PackRow(const BidTemplate &tpl, QVector<QVariant> &row, const PackContext &ctx, QStringList &arr, int &k);

} // namespace tramelo
