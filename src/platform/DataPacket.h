#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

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

// An XML data packet: field definitions and rows. Values are typed variants
// (QString, int, qint64, double, bool, QDate, QDateTime, QTime, QByteArray); a
// null variant is a missing value.
class DataPacket {
public:
    QList<DataField> fields;
    QList<QVector<QVariant>> rows;

    int fieldIndex(QStringView name) const; // letters' case ignored; -1 when absent

    // Parses a packet; raises SoapParseError on anything else. The text is
    // parsed in place; an rvalue nobody else shares is taken over, not copied.
    static DataPacket parse(const QByteArray &xml);
    static DataPacket parse(QByteArray &&xml);
    QByteArray toXml() const;

    // Wire names of field types ("string", "i4", "r8" ...).
    static QString packetTypeName(FieldType t);
    static FieldType fromPacketType(QStringView type, QStringView subtype);
};

} // namespace tramelo
