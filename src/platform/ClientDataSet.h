#pragma once

#include "platform/DataPacket.h"
#include "platform/SoapClient.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace tramelo {

enum class ParamType { Unknown = 0, Input = 1, Output = 2, InputOutput = 3, Result = 4 };

// One provider parameter: name, data type, direction and value (null variant
// when unassigned).
class Param {
public:
    Param(QString name, FieldType type, ParamType direction)
        : m_name(std::move(name)), m_type(type), m_direction(direction) {}

    const QString &name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    ParamType paramType() const { return m_direction; }
    void setDataType(FieldType t) { m_type = t; }
    void setParamType(ParamType d) { m_direction = d; }

    const QVariant &value() const { return m_value; }
    void setValue(const QVariant &v) { m_value = v; }
    void clear() { m_value = QVariant(); }
    bool isNull() const { return m_value.isNull(); }

    QString asString() const;
    int asInteger() const;
    double asFloat() const;

private:
    QString m_name;
    FieldType m_type;
    ParamType m_direction;
    QVariant m_value;
};

class Params {
public:
    // Appends a parameter; names may repeat (as the platform allows), lookups
    // find the first.
    Param &createParam(FieldType type, const QString &name, ParamType direction);
    void clear() { m_items.clear(); }
    int count() const { return int(m_items.size()); }
    Param &operator[](int i) { return m_items.at(size_t(i)); }
    const Param &operator[](int i) const { return m_items.at(size_t(i)); }
    // Letters' case ignored; nullptr when absent.
    Param *findParam(QStringView name);
    const Param *findParam(QStringView name) const;
    // Raises DataSetError "Parameter 'x' not found" when absent.
    Param &paramByName(QStringView name);
    const Param &paramByName(QStringView name) const;

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<Param> m_items;
};

// The remote-dataset channel: provider calls travel as operations of the
// application-server interface over one SOAP client.
class RemoteConnection {
public:
    RemoteConnection();

    SoapClient &client() { return m_client; }
    const SoapClient &client() const { return m_client; }
    void setUrl(const QString &url) { m_client.setUrl(url); }
    const QString &url() const { return m_client.url(); }

    // Opens the provider: all records as an XML data packet. Output parameters
    // come back into params.
    DataPacket getRecords(const QString &provider, Params &params);
    // Runs the provider without rows; output parameters come back into params.
    void execute(const QString &provider, Params &params);
    // Parameter list the provider declares.
    Params getParams(const QString &provider);
    QStringList providerNames();

    // Parameter packet encoding, shared with the server side.
    static SoapValue encodeParams(const Params &params);
    static Params decodeParams(const SoapValue &v);

    static const QString kInterfaceId;
    static const QString kSoapAction;
    static constexpr int kPacketOptions = 1 | 2 | 4 | 8; // metadata, reset, XML, UTF-8 XML

private:
    void readBackOutputs(const SoapMessage &reply, Params &params);

    SoapClient m_client;
};

// Navigation state of a dataset: browsing, or a record being edited or appended.
enum class DataSetState { Inactive, Browse, Edit, Insert };

class ClientDataSet;

// A dataset's records: the rows of the packet it was opened over, kept by
// column as read, and the records written since, held whole.
class DataSetRows {
public:
    void clear();
    void reset(std::shared_ptr<const PacketColumns> packet);
    int size() const { return int(m_index.size()); }
    QVariant value(int r, int column) const;
    QVector<QVariant> row(int r) const;
    void append(QVector<QVariant> row);
    void replace(int r, QVector<QVariant> row);
    void remove(int r);

private:
    std::shared_ptr<const PacketColumns> m_packet;
    std::vector<QVector<QVariant>> m_own;
    std::vector<int> m_index; // >= 0: a row of the packet; < 0: m_own[-1 - i]
};

// A field of the current record.
class Field {
public:
    Field(ClientDataSet *ds, int index) : m_ds(ds), m_index(index) {}
    const QString &fieldName() const;
    FieldType dataType() const;
    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    void setValue(const QVariant &v);
    void clear() { setValue(QVariant()); }

private:
    ClientDataSet *m_ds;
    int m_index;
};

// A client dataset: rows fetched from a named provider through a remote
// connection, or an in-memory table when it has no provider.
class ClientDataSet {
public:
    explicit ClientDataSet(QString name = {}, QString providerName = {}, RemoteConnection *server = nullptr);

    const QString &name() const { return m_name; }
    const QString &providerName() const { return m_provider; }
    void setProviderName(const QString &p) { m_provider = p; }
    RemoteConnection *remoteServer() const { return m_server; }
    void setRemoteServer(RemoteConnection *s) { m_server = s; }
    Params &params() { return m_params; }
    const Params &params() const { return m_params; }

    // Remote use.
    void open();    // fetches the rows; on failure the dataset stays closed
    void close();
    void execute(); // runs the provider; output parameters come back
    // Opens over rows already at hand (a packet read elsewhere), as open()
    // does with the provider's.
    void openPacket(DataPacket &&packet);
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }

    // In-memory use: defines the fields and opens an empty table.
    void createDataSet(const QList<DataField> &fields);
    void emptyDataSet();
    void append();        // new record at the end, in Insert state
    void edit();          // current record into Edit state
    void post();          // commits Edit or Insert
    void cancel();        // drops the pending change
    void deleteRecord();  // removes the current record

    // Fields.
    const QList<DataField> &fieldDefs() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    std::optional<Field> findField(QStringView name);
    Field fieldByName(QStringView name); // raises DataSetError when absent
    Field field(int index);
    QVariant value(QStringView name) { return fieldByName(name).value(); }

    // Navigation over the visible (filtered) records.
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_current; } // 0-based position among visible records; -1 when none
    void moveTo(int recNo);
    // Moves to the first visible record whose field equals value; false leaves
    // the position unchanged.
    bool locate(QStringView fieldName, const QVariant &value);

    // Filter expression over field names: comparisons (=, <>, <, >, <=, >=)
    // with numbers or quoted strings, joined by AND / OR, NOT and parentheses.
    void setFilter(const QString &expr);
    const QString &filter() const { return m_filter; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // Whole rows of the visible records, for views and export.
    QVector<QVariant> rowValues(int recNo) const;
    // One value of a visible record.
    QVariant recordValue(int recNo, int field) const;

private:
    friend class Field;
    void requireActive() const;
    void requireRecord() const;
    void rebuildVisible();
    QVariant cell(int index) const;
    void setPacket(DataPacket &&packet);

    QString m_name;
    QString m_provider;
    RemoteConnection *m_server = nullptr;
    Params m_params;
    QList<DataField> m_fields;
    DataSetRows m_rows;
    std::vector<int> m_visible; // row indexes of visible records
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    QVector<QVariant> m_buffer; // record being edited or appended
    QString m_filter;
    bool m_filtered = false;
    std::shared_ptr<struct FilterExpr> m_filterExpr;
};

} // namespace tramelo
