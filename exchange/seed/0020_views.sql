-- More filed bids for the bid views: the timber auction 513 gets lots in
-- BYR (whole amounts, over a million), a lot whose own quantity is 0 with
-- two sub-lots, a lot without a price, and a second trader of firm 12 with a
-- rejected bid; the export session 515 gets enough lots to page through
-- (81 sales, 30 purchases). Deposits may now be recorded before any money
-- has come in (no paid sum, so no free sum either).

-- A deposit without a paid sum yet: paid_deposit becomes nullable.
CREATE TABLE deposits_new (
    id_session     INTEGER NOT NULL REFERENCES sessions(id_session),
    id_firm        INTEGER NOT NULL REFERENCES firms(id_firm),
    id_firm_client INTEGER,
    deposit_type   INTEGER NOT NULL,
    id_naprav      TEXT NOT NULL,
    min_deposit    REAL,
    paid_deposit   REAL,              -- NULL: nothing paid in yet
    lock_deposit   REAL NOT NULL DEFAULT 0,
    currency       TEXT NOT NULL DEFAULT 'BYN',
    precision      INTEGER NOT NULL DEFAULT 2
);
INSERT INTO deposits_new SELECT id_session, id_firm, id_firm_client, deposit_type, id_naprav, min_deposit,
    paid_deposit, lock_deposit, currency, precision FROM deposits;
DROP TABLE deposits;
ALTER TABLE deposits_new RENAME TO deposits;

-- A branch of the Borisov timber works, named in its export lots.
INSERT INTO firm_branches (id_firm_branch, id_firm, name_short, reg_number) VALUES
 (3101, 31, 'Филиал "Борисовдрев-Экспорт"', '0000031101'),
 (4501, 45, 'Филиал "Минскметаллторг-Гомель"', '0000045101');

-- Session 513: BYR lots of trader 78 (lot 4001 with a sub-lot), a lot of
-- trader 77 whose own row holds no quantity (sub-lots of 5 and 7), a lot of
-- trader 78 without a start price and with a priced sub-lot, a rejected
-- purchase of trader 78.
INSERT INTO lot_rows (id_good, add_good, position, id_session, id_stat_group, id_type_market, id_trader, id_firm,
    id_firm_client, id_firm_branch, num_lot, state, reason_rejection, analog_of,
    stat_code_1, stat_code_54, stat_code_55, stat_code_2, stat_code_60, stat_code_56, stat_code_57, stat_code_58,
    stat_code_59, stat_code_15, start_price, lot_value, stat_code_16, manufacturer) VALUES
 (4001, -1,   0, 513, 12, 1, 78, 12, NULL, 1202, '5', 0, NULL, NULL, '1203', '7401', '1', '2', NULL, '7506', '7607', '7702', '8302', '974', '985000', '1500', '20', 'ОАО "Полесьенефтепродукт"'),
 (4002, 4001, 1, 513, 12, 1, 78, 12, NULL, 1202, '5', 0, NULL, NULL, '1203', '7402', '2', '2', NULL, '7507', '7607', '7702', '8302', '974', '1012500', '750', '20', 'ОАО "Полесьенефтепродукт"'),
 (4003, -1,   0, 513, 12, 1, 77, 12, NULL, NULL, '6', 0, NULL, NULL, '1204', '7406', '5', '2', NULL, '7508', '7601', '7703', '8301', '933', '30', '0', '', NULL),
 (4004, 4003, 1, 513, 12, 1, 77, 12, NULL, NULL, '6', 0, NULL, NULL, '1204', '7406', '5', '2', NULL, '7508', '7601', '7703', '8301', '933', '32,5', '5', '', NULL),
 (4005, 4003, 2, 513, 12, 1, 77, 12, NULL, NULL, '6', 0, NULL, NULL, '1204', '7406', '5', '2', NULL, '7508', '7601', '7703', '8301', '933', '31', '7', '', NULL),
 (4006, -1,   0, 513, 12, 1, 78, 12, NULL, NULL, '7', 0, NULL, NULL, '1202', '7403', '4', '2', NULL, '7504', '7601', '7702', '8301', '933', NULL, '400', '20', NULL),
 (4007, 4006, 1, 513, 12, 1, 78, 12, NULL, NULL, '7', 0, NULL, NULL, '1202', '7404', '2', '2', NULL, '7503', '7601', '7702', '8301', '933', '150', '200', '20', NULL),
 (4008, -1,   0, 513, 12, 1, 78, 12, NULL, NULL, '8', 1, 'Цена ниже минимальной цены, установленной на сессию', NULL, '1201', '7402', '3', '1', NULL, '7501', '7601', '7702', '8303', '974', '640000', '2500', '20', NULL);

-- Session 515: lots 3 to 81 are sales, 82 to 111 purchases, by five
-- traders in turn (88 for its client WoodExport); every third one fuel oil,
-- the others sawn timber, in dollars without VAT.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 109)
INSERT INTO lot_rows (id_good, add_good, position, id_session, id_stat_group, id_type_market, id_trader, id_firm,
    id_firm_client, id_firm_branch, num_lot, state, stat_code_1, stat_code_54, stat_code_55, stat_code_2,
    stat_code_56, stat_code_57, stat_code_58, stat_code_59, stat_code_15, start_price, lot_value, stat_code_16,
    manufacturer)
SELECT 4100 + i, -1, 0, 515,
       CASE WHEN i % 3 = 0 THEN 11 ELSE 12 END, 2,
       CASE i % 5 WHEN 0 THEN 91 WHEN 1 THEN 77 WHEN 2 THEN 78 WHEN 3 THEN 95 ELSE 88 END,
       CASE i % 5 WHEN 0 THEN 31 WHEN 1 THEN 12 WHEN 2 THEN 12 WHEN 3 THEN 45 ELSE 20 END,
       CASE i % 5 WHEN 4 THEN 4567890 END,
       CASE i % 5 WHEN 0 THEN 3101 WHEN 3 THEN 4501 END,
       CAST(i + 2 AS TEXT), 0,
       CASE WHEN i % 3 = 0 THEN '1103' ELSE '1203' END,
       CASE WHEN i % 3 = 0 THEN NULL WHEN i % 2 = 0 THEN '7401' ELSE '7402' END,
       CASE WHEN i % 3 = 0 THEN (CASE WHEN i % 2 = 0 THEN '7321' ELSE '7322' END) ELSE CAST(1 + i % 3 AS TEXT) END,
       CASE WHEN i <= 79 THEN '2' ELSE '1' END,
       CASE WHEN i % 3 = 0 THEN NULL ELSE CAST(7505 + i % 3 AS TEXT) END,
       CASE WHEN i % 3 = 0 THEN '7602' ELSE '7607' END,
       CASE WHEN i % 3 = 0 THEN '7701' ELSE '7702' END,
       CAST(8311 + i % 3 AS TEXT), '840',
       CASE WHEN i % 3 = 0 THEN CAST(380 + (i * 3) % 40 AS TEXT)
            ELSE replace(CAST(180 + (i * 7) % 60 + (i % 4) * 0.25 AS TEXT), '.', ',') END,
       CASE WHEN i % 3 = 0 THEN CAST(1000 + (i * 137) % 4000 AS TEXT) ELSE CAST(100 + (i * 37) % 900 AS TEXT) END,
       '0',
       CASE WHEN i > 79 THEN NULL WHEN i % 3 = 0 THEN 'ОАО "Мозырский НПЗ"' ELSE 'ОАО "Борисовдрев"' END
FROM n;
-- Whole prices are written without a decimal part.
UPDATE lot_rows SET start_price = substr(start_price, 1, length(start_price) - 2)
WHERE id_good BETWEEN 4101 AND 4209 AND start_price LIKE '%,0';

-- Names from the dictionaries, as the editor sends them.
UPDATE lot_rows SET
 name_good = (SELECT g.name FROM goods g WHERE g.code = CAST(lot_rows.stat_code_1 AS INTEGER)),
 stat_code_53 = (SELECT i.code FROM nsi_items i WHERE i.id_dict_number = 72 AND i.id_good = CAST(lot_rows.stat_code_1 AS INTEGER)),
 id_okrb = (SELECT trim(substr(i.name, 1, instr(i.name, '-') - 1)) FROM nsi_items i
             WHERE i.id_dict_number = 72 AND i.id_good = CAST(lot_rows.stat_code_1 AS INTEGER)),
 wood = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 74 AND i.code = lot_rows.stat_code_54 LIMIT 1),
 grade = CASE WHEN lot_rows.id_stat_group = 12
     THEN (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 84 AND i.code = lot_rows.stat_code_55 AND i.parent_code = lot_rows.stat_code_54)
     ELSE (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 73 AND i.code = lot_rows.stat_code_55) END,
 id_naprav = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 81 AND i.code = lot_rows.stat_code_2),
 size_good = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 75 AND i.code = lot_rows.stat_code_56 LIMIT 1),
 packing = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 76 AND i.code = lot_rows.stat_code_57 LIMIT 1),
 ed_izm = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 77 AND i.code = lot_rows.stat_code_58 LIMIT 1),
 delivery_basis = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 83 AND i.code = lot_rows.stat_code_59),
 val_name_eng = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 78 AND i.code = lot_rows.stat_code_15 LIMIT 1),
 act = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 80 AND i.code = lot_rows.stat_code_16 LIMIT 1),
 precision = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 79 AND i.parent_code = lot_rows.stat_code_15),
 stat_code_17 = (SELECT i.code FROM nsi_items i WHERE i.id_dict_number = 79 AND i.parent_code = lot_rows.stat_code_15),
 country = CASE WHEN lot_rows.manufacturer IS NULL THEN NULL ELSE 'Республика Беларусь' END,
 name_trader = (SELECT t.fio FROM traders t WHERE t.id_trader = lot_rows.id_trader),
 name_saler = (SELECT f.name_sh FROM firms f WHERE f.id_firm = lot_rows.id_firm),
 id_saler = CAST(lot_rows.id_firm AS TEXT),
 name_client = (SELECT f.reg_number FROM firms f WHERE f.id_firm = COALESCE(lot_rows.id_firm_client, lot_rows.id_firm)),
 name_fclient = (SELECT f.name_sh FROM firms f WHERE f.id_firm = COALESCE(lot_rows.id_firm_client, lot_rows.id_firm)),
 sort = CAST(lot_rows.position + 1 AS TEXT),
 base_good = CASE WHEN EXISTS (SELECT 1 FROM lot_rows s WHERE s.add_good = lot_rows.id_good)
                    OR lot_rows.add_good <> -1 THEN 'True' ELSE 'False' END
WHERE lot_rows.id_good BETWEEN 4001 AND 4999;

-- Amounts rounded to the currency's decimals; a position without a price
-- has no amounts at all.
CREATE TEMP TABLE tmp_amounts AS
SELECT l.id_good,
       round(CAST(replace(l.lot_value, ',', '.') AS REAL) * CAST(replace(l.start_price, ',', '.') AS REAL),
             CAST(l.precision AS INTEGER)) AS amount,
       CAST(l.precision AS INTEGER) AS prec,
       CASE WHEN l.stat_code_16 = '' THEN NULL ELSE CAST(l.stat_code_16 AS REAL) END AS rate
FROM lot_rows l WHERE l.id_good BETWEEN 4001 AND 4999;

UPDATE lot_rows SET
 price_without_nds = (SELECT CASE WHEN a.amount IS NULL THEN NULL ELSE
                          replace(rtrim(rtrim(printf('%.4f', a.amount), '0'), '.'), '.', ',') END
                      FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good),
 sum_nds = (SELECT CASE WHEN a.rate IS NULL OR a.amount IS NULL THEN NULL ELSE
                replace(rtrim(rtrim(printf('%.4f', round(a.amount * a.rate / 100, a.prec)), '0'), '.'), '.', ',') END
            FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good),
 price_with_nds = (SELECT CASE WHEN a.amount IS NULL THEN NULL ELSE
                       replace(rtrim(rtrim(printf('%.4f', a.amount + COALESCE(round(a.amount * a.rate / 100, a.prec), 0)),
                                          '0'), '.'), '.', ',') END
                   FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good)
WHERE lot_rows.id_good BETWEEN 4001 AND 4999;
DROP TABLE tmp_amounts;

-- Payment terms and delivery periods of the new lots (the same kinds as the
-- first filed bids), by lot number.
CREATE TEMP TABLE tmp_lot_terms (id_good INTEGER PRIMARY KEY, usl INTEGER, deliv INTEGER);
INSERT INTO tmp_lot_terms (id_good, usl, deliv)
SELECT id_good, 1 + id_good % 4, 1 + (id_good / 2) % 4 FROM lot_rows
WHERE id_good BETWEEN 4001 AND 4999 AND add_good = -1;

INSERT INTO lot_payment_terms (id_good, deliveries, prepayment, prepayment_term, prepayment_moment, prepayment_day,
    deferred_1, deferred_term_1, deferred_2, deferred_term_2, deferred_moment, deferred_day, prepayment_date, deferred_date)
SELECT t.id_good,
       CASE t.usl WHEN 1 THEN '1' WHEN 2 THEN '2' WHEN 3 THEN '1' ELSE '2' END,
       CASE t.usl WHEN 3 THEN '30' WHEN 4 THEN '0' ELSE '100' END,
       CASE t.usl WHEN 1 THEN '5' WHEN 2 THEN '3' WHEN 3 THEN '5' ELSE '' END,
       CASE t.usl WHEN 1 THEN '1' WHEN 2 THEN '2' WHEN 3 THEN '1' ELSE '5' END,
       CASE t.usl WHEN 4 THEN '' ELSE '1' END,
       CASE t.usl WHEN 3 THEN '70' WHEN 4 THEN '100' ELSE '0' END,
       CASE t.usl WHEN 3 THEN '10' WHEN 4 THEN '15' ELSE '' END,
       '', '',
       CASE t.usl WHEN 3 THEN '11' WHEN 4 THEN '11' ELSE '' END,
       CASE t.usl WHEN 3 THEN '1' WHEN 4 THEN '1' ELSE '' END,
       '', ''
FROM tmp_lot_terms t;

UPDATE lot_rows SET usl_opl = (SELECT CASE t.usl
        WHEN 1 THEN 'Предоплата 100% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки'
        WHEN 2 THEN 'Предоплата 100% каждой партии товара за 3 банковских дня до начала поставки'
        WHEN 3 THEN 'Предоплата 30% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки и 70%  в течение 10 банковских дней с даты поставки товара'
        ELSE 'Оплата каждой партии товара в течение 15 банковских дней с даты поставки товара' END
    FROM tmp_lot_terms t WHERE t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END)
WHERE lot_rows.id_good BETWEEN 4001 AND 4999;

UPDATE lot_rows SET
 stat_code_50 = (SELECT CAST(CASE t.deliv WHEN 1 THEN 1 WHEN 2 THEN 3 WHEN 3 THEN 2 ELSE 4 END AS TEXT)
                 FROM tmp_lot_terms t WHERE t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END),
 stat_code_49 = (SELECT CAST(CASE t.deliv WHEN 1 THEN 11 WHEN 2 THEN 20 WHEN 3 THEN 13 ELSE 30 END AS TEXT)
                 FROM tmp_lot_terms t WHERE t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END),
 delivery_date_begin = (SELECT CASE WHEN t.deliv = 2 THEN strftime('%d.%m.%Y', s.time_begin, '+10 days') END
                 FROM tmp_lot_terms t, sessions s WHERE s.id_session = lot_rows.id_session
                  AND t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END),
 delivery_date_end = (SELECT CASE t.deliv WHEN 2 THEN strftime('%d.%m.%Y', s.time_begin, '+40 days')
                                          WHEN 4 THEN strftime('%d.%m.%Y', s.time_begin, '+30 days') END
                 FROM tmp_lot_terms t, sessions s WHERE s.id_session = lot_rows.id_session
                  AND t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END)
WHERE lot_rows.id_good BETWEEN 4001 AND 4999;

UPDATE lot_rows SET
 delivery_method = (SELECT m.name_deliv_method FROM delivery_methods m WHERE m.id_deliv_method = CAST(lot_rows.stat_code_50 AS INTEGER)),
 stat_term = (SELECT d.term FROM delivery_terms d WHERE d.id_term = CAST(lot_rows.stat_code_49 AS INTEGER))
WHERE lot_rows.id_good BETWEEN 4001 AND 4999;

UPDATE lot_rows SET delivery_period = CASE CAST(lot_rows.stat_code_50 AS INTEGER)
    WHEN 3 THEN 'с ' || lot_rows.delivery_date_begin || ' по ' || lot_rows.delivery_date_end
    WHEN 4 THEN 'по ' || lot_rows.delivery_date_end
    ELSE lot_rows.stat_term || ' ' || lot_rows.delivery_method END
WHERE lot_rows.id_good BETWEEN 4001 AND 4999;

DROP TABLE tmp_lot_terms;

-- Deposits of the export session (direction code 2): the broker has
-- registered its own deposit without paying it in yet and has paid for its
-- client NeftekhimTreid, with a guarantee of WoodExport still outstanding;
-- firm 12 has a guarantee outstanding beside its money. The broker's timber
-- auction deposit is in BYR.
INSERT INTO deposits (id_session, id_firm, id_firm_client, deposit_type, id_naprav, min_deposit, paid_deposit, lock_deposit, currency, precision) VALUES
 (515, 20, NULL, 1, '2', NULL, NULL, 0, 'USD', 2),
 (515, 20, 3456789, 1, '2', 12345.6, 50000, 1250.5, 'USD', 2),
 (515, 20, 4567890, 2, '2', NULL, NULL, 0, 'USD', 2),
 (515, 12, NULL, 2, '2', NULL, NULL, 0, 'USD', 2),
 (513, 20, NULL, 1, '2', 25000000, 1500000000, 0, 'BYR', 0);
