#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

namespace tramelo {

// Field types of the remote-dataset protocol; the values are the wire codes of
// parameter data types.
enum class FieldType {
    Unknown = 0,
    String = 1,
    SmallInt = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Memo = 16,
    Cursor = 22,
    WideString = 24,
    LargeInt = 25,
    FMTBcd = 37,
};

struct DataField {
    QString name;
    FieldType type = FieldType::String;
    int width = 0; // strings: maximum length
};

// The rows of a packet as read, by column: numbers, dates and flags are
// converted while reading, texts stay UTF-8 in the packet's own buffer and
// become QStrings only when asked for. Immutable once read.
class PacketColumns {
public:
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    QVariant value(int row, int column) const;
    QVector<QVariant> row(int r) const;

private:
    friend class DataPacket;
    friend struct PacketColumnsBuilder;
    static constexpr uint32_t kNull = UINT32_MAX;
    struct Text {
        uint32_t offset = 0;
        uint32_t length = kNull; // kNull: the row has no value
    };
    struct Column {
        bool text = false;
        std::vector<Text> texts;     // text columns
        std::vector<QVariant> values; // all others
    };
    QByteArray m_buffer; // the packet's text, values decoded in place
    std::vector<Column> m_columns;
    int m_rowCount = 0;
};

// An XML data packet: field definitions and rows. Values are typed variants
// (QString, int, qint64, double, bool, QDate, QDateTime, QTime, QByteArray); a
// null variant is a missing value.
class DataPacket {
public:
    QList<DataField> fields;
    QList<QVector<QVariant>> rows;
    // Set instead of rows by read(): the rows by column.
    std::shared_ptr<const PacketColumns> columns;

    int fieldIndex(QStringView name) const; // letters' case ignored; -1 when absent

    // Parses a packet; raises SoapParseError on anything else. The text is
    // parsed in place; an rvalue nobody else shares is taken over, not copied.
    static DataPacket parse(const QByteArray &xml);
    static DataPacket parse(QByteArray &&xml);
    // The same with the rows left by column (see PacketColumns), as a
    // dataset opens them.
    static DataPacket read(QByteArray &&xml);
    QByteArray toXml() const;

    // Wire names of field types ("string", "i4", "r8" ...).
    static QString packetTypeName(FieldType t);
    static FieldType fromPacketType(QStringView type, QStringView subtype);

private:
    static DataPacket read(QByteArray &&xml, bool scanRows);
};

} // namespace tramelo
