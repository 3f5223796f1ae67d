-- A template shaped unlike the goods groups' own (no session trades bid type
-- 20), for the editor's edges: a list whose dictionary names two shipping
-- points alike (two depots of one name in different towns, told apart only
-- by their codes), a check box the template makes read-only, and payment
-- terms that each position of a lot keeps and edits on its own, and a row
-- identifier that is not copied into the positions (only a lot has one).
-- Fields come in pairs, so that a filed lot loads back as the exchange sends
-- it.
INSERT INTO nsi_dicts (id_dict_number, name, parent_dict) VALUES
 (86, 'Пункты отгрузки', NULL);

INSERT INTO nsi_items (id_dict_number, code, name, sort_order) VALUES
 (86, '8601', 'Нефтебаза "Центральная"', 1),
 (86, '8602', 'Нефтебаза "Центральная"', 2),
 (86, '8603', 'Нефтебаза "Северная"', 3);

INSERT INTO template_fields (id_bid_type, id_type_market, field_number, name, name_header, visibility, field_width,
    editor_type, readonly, txt_edit_length, edit_mask, field_deps, not_copy, id, count_when_collapsing, get_precision,
    id_dict_number, required) VALUES
 (20, 0, 1,  'NAME_GOOD',      'Наименование товара',     1, 160,  1,  0, 0,   '', 1, 0, 2001, '', '', 71, 1),
 (20, 0, 2,  'STAT_CODE_1',    'Код товара',              0, NULL, 2,  1, 0,   '', 1, 0, 2002, '', '', 0,  0),
 (20, 0, 3,  'SHIP_POINT',     'Пункт отгрузки',          1, 150,  1,  0, 0,   '', 2, 2, 2003, '', '', 86, 0),
 (20, 0, 4,  'STAT_CODE_86',   'Код пункта отгрузки',     0, NULL, 2,  1, 0,   '', 2, 2, 2004, '', '', 0,  0),
 (20, 0, 5,  'CERTIFIED',      'Сертификат соответствия', 1, 80,   5,  1, 0,   '', 2, 0, 2005, '', '', 0,  0),
 (20, 0, 6,  'CERT_NUMBER',    'Номер сертификата',       1, 120,  2,  1, 30,  '', 2, 0, 2006, '', '', 0,  0),
 (20, 0, 7,  'BASE_GOOD',      'Несколько позиций',       1, 60,   5,  0, 0,   '', 2, 0, 2007, '', '', 0,  0),
 (20, 0, 8,  'id_firm_branch', 'Подразделение',           0, NULL, 2,  1, 0,   '', 1, 0, 2008, '', '', 0,  0),
 (20, 0, 9,  'USL_OPL',        'Условия оплаты',          1, 200,  11, 0, 250, '', 2, 2, 2009, '', '', 0,  0),
 (20, 0, 10, 'MANUFACTURER',   'Производитель',           1, 120,  2,  0, 100, '', 2, 0, 2010, '', '', 0,  0),
 (20, 0, 11, 'num_lot',        '№ лота',                  0, NULL, 2,  1, 0,   '', 1, 0, 2011, '', '', 0,  0),
 (20, 0, 12, 'id_session',     'Сессия',                  0, NULL, 2,  1, 0,   '', 1, 0, 2012, '', '', 0,  1),
 (20, 0, 13, 'name_client',    'Рег. № клиента',          0, NULL, 2,  1, 0,   '', 1, 0, 2013, '', '', 0,  0),
 (20, 0, 14, 'name_fclient',   'Клиент',                  0, NULL, 2,  1, 0,   '', 1, 0, 2014, '', '', 0,  0),
 (20, 0, 15, 'id_stat_group',  'Товарная группа',         0, NULL, 2,  1, 0,   '', 1, 0, 2015, '', '', 0,  0),
 (20, 0, 16, 'id_type_market', 'Тип рынка',               0, NULL, 2,  1, 0,   '', 1, 0, 2016, '', '', 0,  0),
 (20, 0, 17, 'name_trader',    'Трейдер',                 0, NULL, 2,  1, 0,   '', 1, 0, 2017, '', '', 0,  0),
 (20, 0, 18, 'id_trader',      'Код трейдера',            0, NULL, 2,  1, 0,   '', 1, 0, 2018, '', '', 0,  0),
 (20, 0, 19, 'name_saler',     'Участник',                0, NULL, 2,  1, 0,   '', 1, 0, 2019, '', '', 0,  0),
 (20, 0, 20, 'id_saler',       'Код участника',           0, NULL, 2,  1, 0,   '', 1, 0, 2020, '', '', 0,  0),
 (20, 0, 21, 'id_good',        'Строка',                  0, NULL, 2,  1, 0,   '', 1, 2, 2021, '', '', 0,  0),
 (20, 0, 22, 'SORT',           'Порядок',                 0, NULL, 2,  1, 0,   '', 1, 0, 2022, '', '', 0,  0);

ALTER TABLE lot_rows ADD COLUMN ship_point TEXT;
ALTER TABLE lot_rows ADD COLUMN stat_code_86 TEXT;
ALTER TABLE lot_rows ADD COLUMN certified TEXT;
ALTER TABLE lot_rows ADD COLUMN cert_number TEXT;

-- A withdrawn lot of this template with one sub-lot, filed by the demo trader
-- in a session whose acceptance of bids has ended. Its check boxes were
-- stored by a server that writes them "1" and "0", and its lot ships from
-- the second of the two depots of one name.
INSERT INTO lot_rows (id_good, add_good, position, id_session, id_stat_group, id_type_market, id_trader, id_firm,
    id_firm_client, id_firm_branch, num_lot, state, name_good, stat_code_1, ship_point, stat_code_86, certified,
    cert_number, base_good, usl_opl, manufacturer, name_client, name_fclient, name_trader, name_saler, id_saler, sort) VALUES
 (1042, -1,   0, 517, 20, 1, 77, 12, NULL, NULL, '2', 2, 'Бензин автомобильный', '1101', 'Нефтебаза "Центральная"',
  '8602', '1', 'BY/112 02.01.033 00512', '1',
  'Предоплата 100% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки',
  'ОАО "Нафтан"', '0000012001', 'ОАО "Полесьенефтепродукт"', 'Ковалев Андрей Николаевич', 'ОАО "Полесьенефтепродукт"', '12', '1'),
 (1043, 1042, 1, 517, 20, 1, 77, 12, NULL, NULL, '2', 2, 'Бензин автомобильный', '1101', 'Нефтебаза "Северная"',
  '8603', '0', NULL, '1',
  'Предоплата 100% всего объема товара в течение 5 банковских дней с даты регистрации биржевой сделки',
  'ОАО "Нафтан"', '0000012001', 'ОАО "Полесьенефтепродукт"', 'Ковалев Андрей Николаевич', 'ОАО "Полесьенефтепродукт"', '12', '2');

INSERT INTO lot_payment_terms (id_good, deliveries, prepayment, prepayment_term, prepayment_moment, prepayment_day,
    deferred_1, deferred_term_1, deferred_2, deferred_term_2, deferred_moment, deferred_day, prepayment_date, deferred_date) VALUES
 (1042, '1', '100', '5', '1', '1', '0', '', '', '', '', '', '', '');
