#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace tramelo {

struct SoapMember;
class SoapWire;

// One SOAP section-5 value: a scalar in its lexical form, a byte array, an
// array, a structure (remotable object) or nil. Values read from the wire keep
// the lexical text and convert on access, since RPC replies carry no schema.
// A value read from the wire stays a view into the parsed reply until its
// text or members are first asked for; the view keeps the reply alive. Like
// any value type, one value must not be read from two threads at once.
class SoapValue {
public:
    enum class Kind { Null, Scalar, Bytes, Array, Struct };

    SoapValue() = default;

    static SoapValue null();
    static SoapValue fromInt(int v);
    static SoapValue fromLong(qint64 v);
    static SoapValue fromDouble(double v);
    static SoapValue fromBool(bool v);
    static SoapValue fromString(const QString &v);
    // A scalar written with the given XML Schema type (local name, e.g. "dateTime").
    static SoapValue scalar(const QString &xsdType, const QString &lexical);
    static SoapValue fromBytes(const QByteArray &v);
    // SOAP-encoded array of xsd:string.
    static SoapValue fromStringList(const QStringList &v);
    // SOAP-encoded array whose items carry the given type ("xsd:string", ...);
    // items that are structures give theirs as "{namespace}TypeName".
    static SoapValue array(const QString &itemType, std::vector<SoapValue> items);
    // Array of variants in the remote-dataset style: an element carrying the
    // variant type code (8204 for an array of variants) and <V> children.
    static SoapValue variantArray(std::vector<SoapValue> items, int varArrayType = 8204);
    // Remotable object, written as a multi-reference value of the given type.
    static SoapValue structure(const QString &typeName, const QString &typeNamespace,
                               std::vector<SoapMember> fields);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isScalar() const { return m_kind == Kind::Scalar; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isStruct() const { return m_kind == Kind::Struct; }
    bool isBytes() const { return m_kind == Kind::Bytes; }

    // Scalars: XML Schema type local name as written or read ("int", "string" ...);
    // arrays: item type ("xsd:string"); structures: type name.
    const QString &typeName() const { return m_type; }
    const QString &typeNamespace() const { return m_typeNs; }
    int varArrayType() const { return m_varArrayType; }
    const QString &lexical() const
    {
        if (m_textPending)
            loadText();
        return m_text;
    }

    // Conversions; nil reads as 0, false or the empty text. A text that is not
    // of the asked type raises SoapParseError.
    QString toString() const;
    int toInt() const;
    qint64 toLong() const;
    double toDouble() const;
    bool toBool() const;
    QByteArray toBytes() const;
    // Items of an array (or children of any compound) as texts; nil is empty.
    QStringList toStringList() const;
    // The same texts one at a time, none kept: for callers that pass a long
    // list on rather than hold it.
    void forEachText(const std::function<void(const QString &)> &f) const;

    // Children of arrays and structures, in document order.
    const std::vector<SoapMember> &members() const
    {
        if (m_membersPending)
            loadMembers();
        return m_members;
    }
    std::vector<SoapMember> &members()
    {
        if (m_membersPending)
            loadMembers();
        return m_members;
    }
    // Number of members, without building them for a value still on the wire.
    size_t memberCount() const;
    // The texts of a string array made by fromStringList() while its members
    // have not been built; nullptr otherwise. Lets writers skip the members.
    const QStringList *stringItems() const
    {
        return m_membersPending && !m_node ? &m_stringItems : nullptr;
    }
    // Field of a structure by name, letters' case ignored; nullptr when absent.
    const SoapValue *member(QStringView name) const;
    // Like member(), but a missing field reads as nil.
    const SoapValue &field(QStringView name) const;

    // Reader-side construction.
    void setKind(Kind k) { m_kind = k; }
    void setTypeName(const QString &t) { m_type = t; }
    void setTypeNamespace(const QString &ns) { m_typeNs = ns; }
    void setLexical(const QString &t)
    {
        m_text = t;
        m_textPending = false;
    }
    void setBytes(const QByteArray &b) { m_bytes = b; }
    void setVarArrayType(int t) { m_varArrayType = t; }
    // The value of an element of a parsed reply (hrefs followed), kept as a
    // view into it. Raises SoapParseError when a base64 text is not valid.
    static SoapValue onWire(const std::shared_ptr<const SoapWire> &wire, pugi::xml_node_struct *element);

private:
    void loadText() const;
    void loadMembers() const;

    Kind m_kind = Kind::Null;
    QString m_type;
    QString m_typeNs;
    mutable QString m_text;
    QByteArray m_bytes;
    int m_varArrayType = 0;
    mutable std::vector<SoapMember> m_members;
    // A string array's texts until its members are built from them.
    mutable QStringList m_stringItems;
    // Wire view: the reply and the element this value still reads from.
    std::shared_ptr<const SoapWire> m_wire;
    pugi::xml_node_struct *m_node = nullptr;
    mutable bool m_textPending = false;
    mutable bool m_membersPending = false;
};

struct SoapMember {
    QString name;
    SoapValue value;
};

// Defined once SoapMember is complete: returning a SoapValue instantiates
// its member vector's destructor, which clang refuses for an incomplete type.
inline SoapValue SoapValue::null() { return {}; }

// A named parameter or reply part.
using SoapParam = SoapMember;

// Lexical forms shared by the writer and the readers.
QString soapDoubleText(double v);
double soapParseDouble(const QString &text, bool *ok);

} // namespace tramelo
