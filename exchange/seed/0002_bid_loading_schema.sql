-- Tables of the bid-loading service: participants, sessions, reference
-- dictionaries, bid templates, filed bids and deposits.

-- Keys issued by the login service; the bid-loading service accepts only these.
CREATE TABLE session_keys (
    session_key TEXT PRIMARY KEY,
    id_trader   INTEGER NOT NULL,
    id_firm     INTEGER NOT NULL,
    issued_at   TEXT NOT NULL
);

-- Exchange participants and their clients. id_firm_type: 1 participant,
-- 2 broker, 3 client firm of a broker.
CREATE TABLE firms (
    id_firm      INTEGER PRIMARY KEY,
    name_sh      TEXT NOT NULL,
    name_full    TEXT NOT NULL,
    reg_number   TEXT NOT NULL UNIQUE,
    id_firm_type INTEGER NOT NULL
);

CREATE TABLE traders (
    id_trader      INTEGER PRIMARY KEY,
    id_firm        INTEGER NOT NULL REFERENCES firms(id_firm),
    fio            TEXT NOT NULL,
    trader_reg_num TEXT NOT NULL,
    id_role        INTEGER NOT NULL DEFAULT 1
);

-- Clients a broker firm acts for.
CREATE TABLE broker_clients (
    id_firm_broker INTEGER NOT NULL REFERENCES firms(id_firm),
    id_firm_client INTEGER NOT NULL REFERENCES firms(id_firm),
    PRIMARY KEY (id_firm_broker, id_firm_client)
);

-- Agreements between a broker and a client; id_docum_inventory 20 is a
-- commission agreement, 21 an agency (instruction) agreement.
CREATE TABLE client_agreements (
    id_agreement       INTEGER PRIMARY KEY,
    id_firm_broker     INTEGER NOT NULL REFERENCES firms(id_firm),
    id_firm_client     INTEGER NOT NULL REFERENCES firms(id_firm),
    id_docum_inventory INTEGER NOT NULL,
    docum_number       TEXT NOT NULL,
    docum_date         TEXT NOT NULL
);

CREATE TABLE firm_branches (
    id_firm_branch INTEGER PRIMARY KEY,
    id_firm        INTEGER NOT NULL REFERENCES firms(id_firm),
    name_short     TEXT NOT NULL,
    reg_number     TEXT NOT NULL
);

CREATE TABLE session_stages (
    id_session_stage   INTEGER PRIMARY KEY,
    name_session_stage TEXT NOT NULL
);

-- Trading sessions. Bids are accepted unless the stage is 4 or above 6;
-- archived sessions are listed only in the archive. deposit_percent is the
-- share of a bid's amount with VAT that the deposit must cover.
CREATE TABLE sessions (
    id_session       INTEGER PRIMARY KEY,
    name_session     TEXT NOT NULL,
    time_begin       TEXT NOT NULL,   -- 'YYYY-MM-DD HH:MM:SS'
    id_type_market   INTEGER NOT NULL,
    id_session_stage INTEGER NOT NULL REFERENCES session_stages(id_session_stage),
    id_session_type  INTEGER NOT NULL,
    price_step       REAL,            -- percent of the start price; NULL: none
    archived         INTEGER NOT NULL DEFAULT 0,
    deposit_percent  REAL NOT NULL DEFAULT 5,
    min_deposit_sum  REAL
);

-- Goods groups; the code of a group is the bid type of its editor.
CREATE TABLE goods_groups (
    id_stat_group INTEGER PRIMARY KEY,
    name          TEXT NOT NULL
);

CREATE TABLE session_goods_groups (
    id_session    INTEGER NOT NULL REFERENCES sessions(id_session),
    id_stat_group INTEGER NOT NULL REFERENCES goods_groups(id_stat_group),
    sort_order    INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (id_session, id_stat_group)
);

CREATE TABLE goods (
    code          INTEGER PRIMARY KEY,
    id_stat_group INTEGER NOT NULL REFERENCES goods_groups(id_stat_group),
    name          TEXT NOT NULL,
    sort_order    INTEGER NOT NULL DEFAULT 0
);

-- Reference dictionaries behind the editor's lists. A dictionary with
-- parent_dict lists only the items whose parent_code is the code chosen in
-- the row for the field of the parent dictionary.
CREATE TABLE nsi_dicts (
    id_dict_number INTEGER PRIMARY KEY,
    name           TEXT NOT NULL,
    parent_dict    INTEGER
);

-- Items: code and display name. id_good ties an item to one good (items of
-- the chosen good replace the general ones, id_good NULL); id_type_market
-- limits an item to one market type.
CREATE TABLE nsi_items (
    id_dict_number INTEGER NOT NULL REFERENCES nsi_dicts(id_dict_number),
    code           TEXT NOT NULL,
    name           TEXT NOT NULL,
    id_good        INTEGER,
    parent_code    TEXT,
    id_type_market INTEGER,
    sort_order     INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX nsi_items_dict ON nsi_items(id_dict_number, id_good);

-- Analogue-trading mode of a bid type (dictionary 93): 1 analogues allowed
-- in purchases, other values not; a bid type without a row has no mode.
CREATE TABLE analogue_modes (
    id_bid_type    INTEGER NOT NULL,
    id_type_market INTEGER NOT NULL DEFAULT 0,  -- 0: any market
    mode           TEXT NOT NULL,
    PRIMARY KEY (id_bid_type, id_type_market)
);

-- Bid templates: one row per field of the editor of a bid type. A template
-- with id_type_market 0 serves every market without a template of its own.
-- required: WriteLot refuses a position whose field is empty.
CREATE TABLE template_fields (
    id_bid_type           INTEGER NOT NULL,
    id_type_market        INTEGER NOT NULL DEFAULT 0,
    field_number          INTEGER NOT NULL,
    name                  TEXT NOT NULL,
    name_header           TEXT NOT NULL DEFAULT '',
    visibility            INTEGER NOT NULL DEFAULT 1,
    field_width           INTEGER,
    editor_type           INTEGER NOT NULL,
    readonly              INTEGER NOT NULL DEFAULT 0,
    txt_edit_length       INTEGER NOT NULL DEFAULT 0,
    edit_mask             TEXT NOT NULL DEFAULT '',
    field_deps            INTEGER NOT NULL,
    not_copy              INTEGER NOT NULL DEFAULT 0,
    id                    INTEGER NOT NULL,
    count_when_collapsing TEXT NOT NULL DEFAULT '',
    get_precision         TEXT NOT NULL DEFAULT '',
    id_dict_number        INTEGER NOT NULL DEFAULT 0,
    required              INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (id_bid_type, id_type_market, field_number)
);

-- Column templates of the bid views (client_grid_number is the number the
-- view asks with; edit_type 1 is a plain filter cell, others a drop-down).
CREATE TABLE view_template (
    client_grid_number    INTEGER NOT NULL,
    column_position       INTEGER NOT NULL,
    name                  TEXT NOT NULL,
    name_header           TEXT NOT NULL DEFAULT '',
    visibility            INTEGER NOT NULL DEFAULT 1,
    field_width           INTEGER,
    name_correspond_field TEXT NOT NULL DEFAULT '',
    edit_type             INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (client_grid_number, column_position)
);

-- Payment terms: delivery volumes and the moments from which terms run.
CREATE TABLE payment_volumes (
    id_volume   INTEGER PRIMARY KEY,
    volume_desc TEXT NOT NULL
);

-- kind 'P' prepayment moment, 'D' deferred-payment moment. percent_category
-- '1' (100 % prepayment), '2' (mixed), '3' (no prepayment); NULL columns
-- mean "any".
CREATE TABLE payment_moments (
    id_moment        INTEGER NOT NULL,
    moment           TEXT NOT NULL,
    kind             TEXT NOT NULL CHECK (kind IN ('P', 'D')),
    percent_category TEXT,
    id_volume        INTEGER,
    id_bid_type      INTEGER,
    sort_order       INTEGER NOT NULL DEFAULT 0
);

-- Deferred moments allowed after a prepayment moment; a prepayment moment
-- without links allows every deferred moment of its category.
CREATE TABLE payment_moment_links (
    id_prep_moment  INTEGER NOT NULL,
    id_defer_moment INTEGER NOT NULL,
    PRIMARY KEY (id_prep_moment, id_defer_moment)
);

CREATE TABLE delivery_methods (
    id_deliv_method   INTEGER PRIMARY KEY,
    name_deliv_method TEXT NOT NULL
);

CREATE TABLE delivery_terms (
    id_term         INTEGER PRIMARY KEY,
    id_deliv_method INTEGER NOT NULL REFERENCES delivery_methods(id_deliv_method),
    term            TEXT NOT NULL,
    sort_order      INTEGER NOT NULL DEFAULT 0
);

-- Filed bids: one row per position. A lot has add_good -1; its sub-lots carry
-- the lot's id_good. The text columns hold the values of the template fields
-- of the same name as the client sent them; the exchange adds a column when a
-- template names a field that has none yet. state: 0 filed, 1 rejected by the
-- exchange's department (reason_rejection says why), 2 withdrawn by its trader
-- (no view lists it; it can still be taken as a template). analog_of: the purchase
-- lot this sale lot is offered against as an analogue.
CREATE TABLE lot_rows (
    id_good          INTEGER PRIMARY KEY AUTOINCREMENT,
    add_good         INTEGER NOT NULL DEFAULT -1,
    position         INTEGER NOT NULL DEFAULT 0,
    id_session       INTEGER NOT NULL REFERENCES sessions(id_session),
    id_stat_group    INTEGER NOT NULL,
    id_type_market   INTEGER NOT NULL,
    id_trader        INTEGER NOT NULL,
    id_firm          INTEGER NOT NULL,
    id_firm_client   INTEGER,
    id_firm_branch   INTEGER,
    num_lot          TEXT NOT NULL,
    state            INTEGER NOT NULL DEFAULT 0,
    reason_rejection TEXT,
    analog_of        INTEGER,
    filed_at         TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    name_good TEXT, stat_code_1 TEXT, id_okrb TEXT, stat_code_53 TEXT,
    wood TEXT, stat_code_54 TEXT, grade TEXT, stat_code_55 TEXT,
    id_naprav TEXT, stat_code_2 TEXT, is_trade_analogues TEXT, stat_code_60 TEXT,
    size_good TEXT, stat_code_56 TEXT, packing TEXT, stat_code_57 TEXT,
    ed_izm TEXT, stat_code_58 TEXT, delivery_basis TEXT, stat_code_59 TEXT,
    val_name_eng TEXT, stat_code_15 TEXT, precision TEXT, stat_code_17 TEXT,
    start_price TEXT, start_price_s TEXT, lot_value TEXT, lot_value_s TEXT,
    price_step TEXT, price_step_s TEXT, act TEXT, stat_code_16 TEXT,
    sum_nds TEXT, sum_nds_s TEXT, price_without_nds TEXT, price_without_nds_s TEXT,
    price_with_nds TEXT, price_with_nds_s TEXT, usl_opl TEXT, delivery_period TEXT,
    delivery_method TEXT, stat_code_50 TEXT, stat_term TEXT, stat_code_49 TEXT,
    delivery_date_begin TEXT, delivery_date_end TEXT, manufacturer TEXT, country TEXT,
    add_terms TEXT, kod_tnved TEXT, base_good TEXT, name_client TEXT,
    name_fclient TEXT, name_trader TEXT, name_saler TEXT, id_saler TEXT, sort TEXT
);
CREATE INDEX lot_rows_session ON lot_rows(id_session, add_good);
CREATE INDEX lot_rows_parent ON lot_rows(add_good);

-- The 13 payment-term values of a lot (its top-level row), as sent.
CREATE TABLE lot_payment_terms (
    id_good           INTEGER PRIMARY KEY REFERENCES lot_rows(id_good) ON DELETE CASCADE,
    deliveries        TEXT,
    prepayment        TEXT,
    prepayment_term   TEXT,
    prepayment_moment TEXT,
    prepayment_day    TEXT,
    deferred_1        TEXT,
    deferred_term_1   TEXT,
    deferred_2        TEXT,
    deferred_term_2   TEXT,
    deferred_moment   TEXT,
    deferred_day      TEXT,
    prepayment_date   TEXT,
    deferred_date     TEXT
);

-- Deposits paid in for a session by a participant or a broker's client.
-- deposit_type 1 money, 2 bank guarantee, 3 securities.
CREATE TABLE deposits (
    id_session     INTEGER NOT NULL REFERENCES sessions(id_session),
    id_firm        INTEGER NOT NULL REFERENCES firms(id_firm),
    id_firm_client INTEGER,           -- the broker's client the deposit is for
    deposit_type   INTEGER NOT NULL,
    id_naprav      TEXT NOT NULL,     -- '1' purchases, '2' sales
    min_deposit    REAL,
    paid_deposit   REAL NOT NULL,
    lock_deposit   REAL NOT NULL DEFAULT 0,
    currency       TEXT NOT NULL DEFAULT 'BYN',
    precision      INTEGER NOT NULL DEFAULT 2
);
