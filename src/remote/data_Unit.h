#pragma once

#include "discovery/Rovian.h"
#include "login/ClientLogin.h"
#include "notices/MessageBoard.h"
#include "platform/ClientDataSet.h"
#include "platform/SoapClient.h"
#include "remote/DataSource.h"
#include "remote/vosk_LoaderIntf.h"
#include "update/UpdateComp.h"

#include <optional>

namespace tramelo {

// Response decompression of the bid-loading service, run on every reply of
// both channels before it is parsed: a reply whose bytes 1 to 4 read "?xml" is
// left alone, anything else is inflated as a zlib stream (an error when it is
// not one).
void InflateResponse(QByteArray &response);

// The view parameter string of the bid views and of GetViewBidCountN: fields
// joined by ";" with a ";" after every field.
struct ViewParamInput {
    int idSession = 0;
    QString direction; // "покупка" or "продажа"
    QString viewName;  // as shown in the view selector
    int idTrader = 0;
    bool archive = false;
    // Filter texts of the visible columns except IS_TRADE_ANALOGUES, in visible order.
    QStringList filters;
    // Filter text of IS_TRADE_ANALOGUES when that column is visible.
    std::optional<QString> analogFilter;
};
QString BuildViewParamString(const ViewParamInput &in);

// The application's data module: the two channels of the bid-loading service
// (one address), every client dataset with its provider and design-time
// parameters, the reference queries, and the in-memory payment-terms table.
class Tdata_Mod {
public:
    Tdata_Mod();
    Tdata_Mod(const Tdata_Mod &) = delete;
    Tdata_Mod &operator=(const Tdata_Mod &) = delete;

    // Address used until the connect command points both channels elsewhere.
    static const QString kDesignTimeUrl;

    // Points both channels at base address + "/soap/Ivosk_Loader".
    void SetServiceBase(const QString &basePath);
    void SetProxy(const QString &proxy, const QString &user, const QString &password);
    // Test servers only: accept certificates that do not verify.
    void SetAllowInvalidCertificates(bool allow);

    // The Ivosk_Loader view of HTTPRIO1.
    Ivosk_Loader &GetIvosk_Loader() { return m_loader; }

    // Decompression hooks of the two channels.
    void HTTPRIO1AfterExecute(const QString &methodName, QByteArray &soapResponse);
    void SoapConnection1AfterExecute(const QString &methodName, QByteArray &soapResponse);

    // Reference queries: each rebuilds its dataset's parameter list and opens it.
    void GetSessionsData(const QString &sFromOff);
    void GetArchSessionsData(const QString &sFromOff);
    void GetGetClientPowerData(int iIdTrader, int iSession);
    void GetBidTemplateParams(int iIdBidType, int iIdTypeMarket);
    void GetFirmBranchData(int id_trader, int id_firm, int id_firm_client);
    void GetUslOplMoment(int viIdZajav, const QString &vsPercent, const QString &vsVolume, int viIdPrep);
    void GetUslOplDelayMoment(int viIdZajav, const QString &vsPercent, const QString &vsVolume, int viIdPrep);
    void GetUslOplFromDB(int viIdGood, int vFromOFF);
    void GetTermData(int viIdDelivMethod);
    void GetDelivMethodData();
    void GetNameOkrb(int iIdGood, const QString &sFromOff);
    void GetNsiSimple(const QString &vsIdNsiDict, const QString &vsMainParam, const QString &vsAddParam,
                      const QString &vsIdTypeMarket);

    // Remote connection objects (share one address).
    SoapClient HTTPRIO1;
    RemoteConnection SoapConnection1;

    // Client datasets.
    ClientDataSet sessions_CDS;
    ClientDataSet arch_sess_CDS;
    ClientDataSet firm_name_CDS;
    ClientDataSet client_power_CDS;
    ClientDataSet cdsGetClientToBrokerAgreements;
    ClientDataSet firm_branch_CDS;
    ClientDataSet confirm_sess_stage_CDS;
    ClientDataSet cdsUniTemplate;
    ClientDataSet cdsGetNsiSimple;
    ClientDataSet cdsGetDBEditLot;
    ClientDataSet usl_opl_moment_CDS;
    ClientDataSet usl_opl_delay_moment_CDS;
    ClientDataSet usl_opl_volms_CDS;
    ClientDataSet get_usl_opl_db_CDS;
    ClientDataSet GetDelivMethod_CDS;
    ClientDataSet term_CDS;
    ClientDataSet cdsUniViewTemplate;
    ClientDataSet cdsGetVgDataTemplate;
    ClientDataSet cdsGetVgFirmData;
    ClientDataSet cdsGetNameOkrb;
    ClientDataSet cdsDelLot;
    // Declared for completeness; nothing opens them.
    ClientDataSet type_zajav_CDS;
    ClientDataSet name_good_CDS;
    ClientDataSet oqSubGoods_CDS;
    ClientDataSet TempleteDataCDs;
    ClientDataSet cdsView;
    ClientDataSet cdsGetVgData;
    ClientDataSet frm_goods_CDS;

    // In-memory payment terms, one record per top-level editor row.
    ClientDataSet usl_opl_db_CDS;
    static QList<DataField> uslOplDbFields();

    // Data sources of the look-up lists; the reference queries refresh
    // them whenever they reload their datasets.
    TDataSource sessions_DSr{sessions_CDS};
    TDataSource arch_sess_DSr{arch_sess_CDS};
    TDataSource usl_opl_moment_DSR{usl_opl_moment_CDS};
    TDataSource usl_opl_delay_moment_DSR{usl_opl_delay_moment_CDS};
    TDataSource usl_opl_volms_DSR{usl_opl_volms_CDS};
    TDataSource term_DSr{term_CDS};
    TDataSource GetDelivMethod_DSr{GetDelivMethod_CDS};

    // Access components of the connection sequence, all with the
    // application's software identifier.
    TRovian Rovian1;
    TUpdateComp UpdateComp1;
    TClientLogin ClientLogin1;
    TMessageBoard MessageBoard1;

private:
    void reloadMoments(ClientDataSet &ds, int viIdZajav, const QString &vsPercent, const QString &vsVolume,
                       int viIdPrep);

    Ivosk_Loader m_loader;
};

} // namespace tramelo
