/*
 * Turns the rows of a template dataset into the editor's column list and answers lookups on it: a
 * column by name, and the column a field depends on. A missing field reads as empty text or 0, so
 * a sparse dataset still yields columns.
 */
#include "editor/BidTemplate.h"

#include "platform/ClientDataSet.h"

namespace tramelo {

BidTemplate::BidTemplate(QList<EditorColumn> columns) : m_columns(std::move(columns)) {}

BidTemplate BidTemplate::fromDataSet(ClientDataSet &ds)
{
    const auto text = [&ds](QStringView name) {
        const auto f = ds.findField(name);
        return f ? f->asString() : QString();
    };
    const auto integer = [&ds](QStringView name) {
        const auto f = ds.findField(name);
        return f && !f->isNull() ? f->asInteger() : 0;
    };
    QList<EditorColumn> columns;
    for (ds.first(); !ds.eof(); ds.next()) {
        EditorColumn c;
        c.fieldNumber = integer(u"field_number");
        c.name = text(u"name");
        const QString header = text(u"name_header");
        c.caption = header.isEmpty() ? c.name : header;
        c.visible = integer(u"visibility") != 0;
        if (const auto w = ds.findField(u"FIELD_WIDTH"); w && !w->isNull())
            c.width = w->asInteger();
        c.editorType = integer(u"editor_type");
        // Out-of-range kinds fall back to Text (2), including the 0 that a missing editor_type
        // gives; for example, 12 becomes 2.
        if (c.editorType < 1 || c.editorType > 11)
            c.editorType = int(EditorKind::Text);
        c.readonly = integer(u"readonly");
        c.txtEditLength = integer(u"txt_edit_length");
        c.rec = TMyRecord(integer(u"id_dict_number"), integer(u"field_deps"), integer(u"not_copy"), integer(u"id"),
                          text(u"count_when_collapsing"), text(u"get_precision"), text(u"edit_mask"));
        columns.append(c);
    }
    return BidTemplate(std::move(columns));
}

int BidTemplate::column(QStringView name) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

int BidTemplate::dependencyColumn(int c) const
{
    if (c < 0 || c >= m_columns.size())
        return -1;
    const int deps = m_columns[c].rec.FieldDeps();
    // field_deps counts from 1 and is mapped by position, not by fieldNumber. With five columns, 3
    // gives column 2, while 0 or 6 gives -1.
    return deps >= 1 && deps <= m_columns.size() ? deps - 1 : -1;
}

} // namespace tramelo
