#pragma once

#include "exchange/ExchangeServer.h"

namespace tramelo::exchange {

// The notice board IZARNInfo: GetNotices answers a program's notices, one per
// line joined by LF, from the notices table (seed 0071_notice_board.sql). A
// program without a board, or any request while the test control's refuse mode
// is on, gets false and the reason.
class NoticeService : public RpcService {
public:
    static const QString kPath; // /soap/IZARNInfo

    NoticeService(Database &db);

private:
    Database &m_db;
};

} // namespace tramelo::exchange
