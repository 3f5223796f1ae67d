-- Lots for the bid editor: a withdrawn lot with two sub-lots in the current
-- export session (withdrawn, so the session's view counts stay as they are)
-- and one in the archive, both filed by the demo trader, so that
-- taking a filed lot into the editor yields a lot and two sub-lots.
INSERT INTO lot_rows (id_good, add_good, position, id_session, id_stat_group, id_type_market, id_trader, id_firm,
    id_firm_client, id_firm_branch, num_lot, state, reason_rejection, analog_of,
    stat_code_1, stat_code_54, stat_code_55, stat_code_2, stat_code_60, stat_code_56, stat_code_57, stat_code_58,
    stat_code_59, stat_code_15, start_price, lot_value, stat_code_16, manufacturer, add_terms, kod_tnved) VALUES
 (1032, -1,   0, 515, 13, 2, 77, 12, NULL, NULL, '3', 2, NULL, NULL, '1301', NULL, '7351', '2', NULL, '7511', '7608', '7701', '8311', '840', '610,5', '40', '0', 'ОАО "БМЗ"',
  'Отгрузка партиями' || char(10) || 'не менее 10 т', '7214200000'),
 (1033, 1032, 1, 515, 13, 2, 77, 12, NULL, NULL, '3', 2, NULL, NULL, '1301', NULL, '7351', '2', NULL, '7512', '7608', '7701', '8311', '840', '605', '25', '0', 'ОАО "БМЗ"', NULL, '7214200000'),
 (1034, 1032, 2, 515, 13, 2, 77, 12, NULL, NULL, '3', 2, NULL, NULL, '1301', NULL, '7351', '2', NULL, '7513', '7608', '7701', '8311', '840', '598,25', '12,5', '0', 'ОАО "БМЗ"', NULL, '7214200000'),
 (1035, -1,   0, 470, 12, 1, 77, 12, NULL, NULL, '2', 0, NULL, NULL, '1201', '7402', '1', '2', NULL, '7501', '7601', '7702', '8301', '933', '97', '600', '20', NULL, NULL, NULL),
 (1036, 1035, 1, 470, 12, 1, 77, 12, NULL, NULL, '2', 0, NULL, NULL, '1201', '7402', '2', '2', NULL, '7501', '7601', '7702', '8301', '933', '91,5', '450', '20', NULL, NULL, NULL),
 (1037, 1035, 2, 470, 12, 1, 77, 12, NULL, NULL, '2', 0, NULL, NULL, '1201', '7402', '3', '2', NULL, '7502', '7601', '7702', '8301', '933', '84', '300', '20', NULL, NULL, NULL);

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
 base_good = 'True'
WHERE id_good BETWEEN 1032 AND 1037;

-- Amounts as the editor works them out (no price step in the export session).
UPDATE lot_rows SET price_without_nds = '24420', sum_nds = '0', price_with_nds = '24420' WHERE id_good = 1032;
UPDATE lot_rows SET price_without_nds = '15125', sum_nds = '0', price_with_nds = '15125' WHERE id_good = 1033;
UPDATE lot_rows SET price_without_nds = '7478,13', sum_nds = '0', price_with_nds = '7478,13' WHERE id_good = 1034;
UPDATE lot_rows SET price_without_nds = '58200', sum_nds = '11640', price_with_nds = '69840' WHERE id_good = 1035;
UPDATE lot_rows SET price_without_nds = '41175', sum_nds = '8235', price_with_nds = '49410' WHERE id_good = 1036;
UPDATE lot_rows SET price_without_nds = '25200', sum_nds = '5040', price_with_nds = '30240' WHERE id_good = 1037;

-- Full prepayment from the deal; delivery within 30 days of the deal.
INSERT INTO lot_payment_terms (id_good, deliveries, prepayment, prepayment_term, prepayment_moment, prepayment_day,
    deferred_1, deferred_term_1, deferred_2, deferred_term_2, deferred_moment, deferred_day, prepayment_date, deferred_date) VALUES
 (1032, '1', '100', '5', '1', '1', '0', '', '', '', '', '', '', ''),
 (1035, '1', '100', '5', '1', '1', '0', '', '', '', '', '', '', '');

UPDATE lot_rows SET
 usl_opl = 'Предоплата 100% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки',
 stat_code_50 = '1', stat_code_49 = '11'
WHERE id_good BETWEEN 1032 AND 1037;
UPDATE lot_rows SET
 delivery_method = (SELECT m.name_deliv_method FROM delivery_methods m WHERE m.id_deliv_method = 1),
 stat_term = (SELECT d.term FROM delivery_terms d WHERE d.id_term = 11)
WHERE id_good BETWEEN 1032 AND 1037;
UPDATE lot_rows SET delivery_period = stat_term || ' ' || delivery_method WHERE id_good BETWEEN 1032 AND 1037;
