-- Filed bids of the current and archived sessions. Each position is given by
-- its codes, quantity and price; names, amounts and the other derived fields
-- are filled below the way the editor fills them before sending.
INSERT INTO lot_rows (id_good, add_good, position, id_session, id_stat_group, id_type_market, id_trader, id_firm,
    id_firm_client, id_firm_branch, num_lot, state, reason_rejection, analog_of,
    stat_code_1, stat_code_54, stat_code_55, stat_code_2, stat_code_60, stat_code_56, stat_code_57, stat_code_58,
    stat_code_59, stat_code_15, start_price, lot_value, stat_code_16, manufacturer) VALUES
 -- Session 512: oil products.
 (1001, -1,   0, 512, 11, 1, 77, 12, NULL, 1201, '1', 0, NULL, NULL, '1101', NULL, '7301', '2', NULL, NULL, '7602', '7701', '8301', '933', '2350', '500', '20', 'ОАО "Нафтан"'),
 (1002, 1001, 1, 512, 11, 1, 77, 12, NULL, 1201, '1', 0, NULL, NULL, '1101', NULL, '7302', '2', NULL, NULL, '7602', '7701', '8301', '933', '2480', '300', '20', 'ОАО "Нафтан"'),
 (1003, -1,   0, 512, 11, 1, 77, 12, NULL, NULL, '2', 1, 'Цена превышает предельную цену, установленную на сессию', NULL, '1102', NULL, '7311', '2', NULL, NULL, '7602', '7701', '8302', '933', '2150,5', '1000', '20', 'ОАО "Мозырский НПЗ"'),
 (1004, -1,   0, 512, 11, 1, 78, 12, NULL, 1202, '3', 0, NULL, NULL, '1103', NULL, '7321', '2', NULL, NULL, '7602', '7701', '8301', '840', '410', '2000', '20', 'ОАО "Мозырский НПЗ"'),
 (1005, -1,   0, 512, 11, 1, 91, 31, NULL, NULL, '4', 0, NULL, NULL, '1101', NULL, '7301', '1', '0', NULL, '7603', '7701', '8303', '933', '2300', '200', '20', NULL),
 (1006, -1,   0, 512, 11, 1, 95, 45, NULL, NULL, '5', 0, NULL, NULL, '1104', NULL, '7331', '1', '0', NULL, '7604', '7701', '8303', '933', '1320,75', '150', '20', NULL),
 (1007, -1,   0, 512, 11, 1, 88, 20, 1234567, 1234501, '6', 0, NULL, NULL, '1102', NULL, '7312', '1', '0', NULL, '7602', '7701', '8301', '933', '2200', '400', '20', NULL),
 (1008, -1,   0, 512, 11, 1, 77, 12, NULL, NULL, '7', 0, NULL, NULL, '1105', NULL, '7341', '1', '0', NULL, '7606', '7701', '8301', '933', '1450', '60', '20', NULL),
 (1009, -1,   0, 512, 11, 1, 78, 12, NULL, NULL, '8', 0, NULL, NULL, '1102', NULL, '7313', '2', NULL, NULL, '7603', '7701', '8302', '933', '2210', '250', '20', 'ОАО "Нафтан"'),
 -- Session 513: timber.
 (1010, -1,   0, 513, 12, 1, 91, 31, NULL, NULL, '1', 0, NULL, NULL, '1201', '7401', '1', '2', NULL, '7501', '7601', '7702', '8301', '933', '95', '1200', '20', 'ОАО "Борисовдрев"'),
 (1011, 1010, 1, 513, 12, 1, 91, 31, NULL, NULL, '1', 0, NULL, NULL, '1201', '7401', '2', '2', NULL, '7502', '7601', '7702', '8301', '933', '110', '800', '20', 'ОАО "Борисовдрев"'),
 (1012, -1,   0, 513, 12, 1, 77, 12, NULL, NULL, '2', 0, NULL, NULL, '1203', '7402', '2', '1', NULL, '7506', '7607', '7702', '8303', '933', '420', '120', '20', NULL),
 (1013, -1,   0, 513, 12, 1, 88, 20, 4567890, NULL, '3', 0, NULL, NULL, '1204', '7406', '5', '2', NULL, '7508', '7601', '7703', '8302', '933', '32,5', '3000', '', NULL),
 (1014, -1,   0, 513, 12, 1, 77, 12, NULL, NULL, '4', 1, 'Не представлен сертификат происхождения лесоматериалов', NULL, '1202', '7403', '4', '2', NULL, '7504', '7601', '7702', '8301', '933', '180', '300', '20', NULL),
 -- Session 514: steel with trade in analogues (and oil products).
 (1015, -1,   0, 514, 13, 1, 95, 45, NULL, NULL, '1', 0, NULL, NULL, '1301', NULL, '7351', '1', '1', '7512', '7609', '7701', '8303', '933', '2650', '250', '20', NULL),
 (1016, -1,   0, 514, 13, 1, 77, 12, NULL, NULL, '2', 0, NULL, 1015, '1301', NULL, '7352', '2', NULL, '7512', '7609', '7701', '8301', '933', '2590', '120', '20', 'ОАО "БМЗ"'),
 (1017, -1,   0, 514, 13, 1, 91, 31, NULL, NULL, '3', 0, NULL, NULL, '1302', NULL, '7361', '1', '0', '7521', '7610', '7701', '8303', '933', '2980', '80', '20', NULL),
 (1018, -1,   0, 514, 13, 1, 77, 12, NULL, 1201, '4', 0, NULL, NULL, '1303', NULL, '7371', '1', '1', '7531', '7609', '7701', '8303', '933', '3200', '40', '20', NULL),
 (1019, 1018, 1, 514, 13, 1, 77, 12, NULL, 1201, '4', 0, NULL, NULL, '1303', NULL, '7371', '1', '1', '7532', '7609', '7701', '8303', '933', '3150', '25', '20', NULL),
 (1020, -1,   0, 514, 11, 1, 78, 12, NULL, NULL, '5', 0, NULL, NULL, '1102', NULL, '7311', '2', NULL, NULL, '7602', '7701', '8301', '933', '2180', '300', '20', 'ОАО "Нафтан"'),
 -- Session 515: exports.
 (1021, -1,   0, 515, 12, 2, 91, 31, NULL, NULL, '1', 0, NULL, NULL, '1203', '7401', '1', '2', NULL, '7505', '7607', '7702', '8311', '840', '210', '500', '0', 'ОАО "Борисовдрев"'),
 (1022, -1,   0, 515, 11, 2, 77, 12, NULL, NULL, '2', 0, NULL, NULL, '1103', NULL, '7322', '2', NULL, NULL, '7602', '7701', '8312', '840', '395', '5000', '0', 'ОАО "Мозырский НПЗ"'),
 -- Sessions 516 and 517: bids filed before the acceptance of bids ended.
 (1023, -1,   0, 516, 11, 1, 77, 12, NULL, NULL, '1', 0, NULL, NULL, '1101', NULL, '7302', '2', NULL, NULL, '7603', '7701', '8302', '933', '2470', '100', '20', NULL),
 (1024, -1,   0, 517, 12, 1, 91, 31, NULL, NULL, '1', 0, NULL, NULL, '1201', '7402', '2', '2', NULL, '7501', '7601', '7702', '8301', '933', '88', '900', '20', NULL),
 -- Archive.
 (1025, -1,   0, 480, 11, 1, 77, 12, NULL, 1201, '1', 0, NULL, NULL, '1101', NULL, '7301', '2', NULL, NULL, '7602', '7701', '8301', '933', '2290', '700', '20', 'ОАО "Нафтан"'),
 (1026, -1,   0, 480, 11, 1, 91, 31, NULL, NULL, '2', 0, NULL, NULL, '1102', NULL, '7311', '1', '0', NULL, '7603', '7701', '8303', '933', '2120', '500', '20', NULL),
 (1027, -1,   0, 480, 11, 1, 77, 12, NULL, NULL, '3', 1, 'Заявка подана после окончания приема заявок', NULL, '1103', NULL, '7321', '2', NULL, NULL, '7602', '7701', '8301', '933', '960', '1500', '20', NULL),
 (1028, -1,   0, 481, 13, 1, 95, 45, NULL, NULL, '1', 0, NULL, NULL, '1301', NULL, '7351', '1', '1', '7513', '7609', '7701', '8303', '933', '2610', '300', '20', NULL),
 (1029, -1,   0, 481, 13, 1, 77, 12, NULL, NULL, '2', 0, NULL, 1028, '1301', NULL, '7352', '2', NULL, '7513', '7608', '7701', '8301', '933', '2555', '150', '20', 'ОАО "БМЗ"'),
 (1030, -1,   0, 481, 13, 1, 91, 31, NULL, NULL, '3', 0, NULL, NULL, '1304', NULL, '7381', '2', NULL, '7541', '7608', '7701', '8301', '933', '2400', '60', '20', NULL),
 (1031, -1,   0, 470, 12, 1, 91, 31, NULL, NULL, '1', 0, NULL, NULL, '1201', '7401', '1', '2', NULL, '7502', '7601', '7702', '8301', '933', '102', '1000', '20', NULL);

-- Names from the dictionaries.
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
 is_trade_analogues = (SELECT i.name FROM nsi_items i WHERE i.id_dict_number = 82 AND i.code = lot_rows.stat_code_60),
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
                    OR lot_rows.add_good <> -1 THEN 'True' ELSE 'False' END;

-- Amounts, rounded to the currency's decimals; numbers as the editor writes
-- them (decimal comma, no trailing zeros).
CREATE TEMP TABLE tmp_amounts AS
SELECT l.id_good,
       round(CAST(replace(l.lot_value, ',', '.') AS REAL) * CAST(replace(l.start_price, ',', '.') AS REAL),
             CAST(l.precision AS INTEGER)) AS amount,
       CAST(l.precision AS INTEGER) AS prec,
       CAST(replace(l.start_price, ',', '.') AS REAL) AS price,
       CASE WHEN l.stat_code_16 = '' THEN NULL ELSE CAST(l.stat_code_16 AS REAL) END AS rate,
       CASE WHEN s.id_session_type = 12 THEN NULL ELSE s.price_step END AS step_percent
FROM lot_rows l JOIN sessions s ON s.id_session = l.id_session;

UPDATE lot_rows SET
 price_without_nds = (SELECT replace(rtrim(rtrim(printf('%.4f', a.amount), '0'), '.'), '.', ',')
                      FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good),
 sum_nds = (SELECT CASE WHEN a.rate IS NULL THEN NULL ELSE
                replace(rtrim(rtrim(printf('%.4f', round(a.amount * a.rate / 100, a.prec)), '0'), '.'), '.', ',') END
            FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good),
 price_with_nds = (SELECT replace(rtrim(rtrim(printf('%.4f',
                       a.amount + COALESCE(round(a.amount * a.rate / 100, a.prec), 0)), '0'), '.'), '.', ',')
                   FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good),
 price_step = (SELECT CASE WHEN a.step_percent IS NULL THEN NULL
                   WHEN round(a.price * a.step_percent / 100, a.prec) = 0 THEN CASE a.prec WHEN 0 THEN '1' ELSE '0,01' END
                   ELSE replace(rtrim(rtrim(printf('%.4f', round(a.price * a.step_percent / 100, a.prec)), '0'), '.'), '.', ',') END
               FROM tmp_amounts a WHERE a.id_good = lot_rows.id_good);
DROP TABLE tmp_amounts;

-- Payment terms (1: full prepayment, 2: prepayment before delivery,
-- 3: part prepayment, 4: payment after delivery) and delivery periods
-- (1: from the deal, 2: between two dates, 3: from the prepayment, 4: by a
-- date) of each lot; sub-lots share their lot's.
CREATE TEMP TABLE tmp_lot_terms (id_good INTEGER PRIMARY KEY, usl INTEGER, deliv INTEGER);
INSERT INTO tmp_lot_terms (id_good, usl, deliv) VALUES
 (1001, 1, 1), (1003, 3, 1), (1004, 2, 2), (1005, 1, 3), (1006, 3, 2), (1007, 1, 1), (1008, 4, 4), (1009, 2, 1),
 (1010, 3, 2), (1012, 1, 1), (1013, 4, 4), (1014, 1, 1),
 (1015, 3, 2), (1016, 1, 1), (1017, 1, 3), (1018, 2, 2), (1020, 1, 1),
 (1021, 1, 1), (1022, 3, 2), (1023, 1, 1), (1024, 3, 1),
 (1025, 1, 1), (1026, 2, 1), (1027, 1, 1), (1028, 3, 2), (1029, 1, 1), (1030, 4, 4), (1031, 1, 1);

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
    FROM tmp_lot_terms t WHERE t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END);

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
                  AND t.id_good = CASE WHEN lot_rows.add_good = -1 THEN lot_rows.id_good ELSE lot_rows.add_good END);

UPDATE lot_rows SET
 delivery_method = (SELECT m.name_deliv_method FROM delivery_methods m WHERE m.id_deliv_method = CAST(lot_rows.stat_code_50 AS INTEGER)),
 stat_term = (SELECT d.term FROM delivery_terms d WHERE d.id_term = CAST(lot_rows.stat_code_49 AS INTEGER));

UPDATE lot_rows SET delivery_period = CASE CAST(lot_rows.stat_code_50 AS INTEGER)
    WHEN 3 THEN 'с ' || lot_rows.delivery_date_begin || ' по ' || lot_rows.delivery_date_end
    WHEN 4 THEN 'по ' || lot_rows.delivery_date_end
    ELSE lot_rows.stat_term || ' ' || lot_rows.delivery_method END;

DROP TABLE tmp_lot_terms;
