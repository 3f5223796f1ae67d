-- Payment-term volumes and moments, delivery methods and terms.
INSERT INTO payment_volumes (id_volume, volume_desc) VALUES
 (1, 'всего объема товара'),
 (2, 'каждой партии товара'),
 (3, 'ежемесячного объема товара');

-- Prepayment moments ('P') by share category: '1' full prepayment, '2' part
-- prepayment, '3' none. Moments counted to a day of the month exist only for
-- monthly volumes.
INSERT INTO payment_moments (id_moment, moment, kind, percent_category, id_volume, sort_order) VALUES
 (1, 'с даты регистрации биржевой сделки', 'P', '1', NULL, 1),
 (1, 'с даты регистрации биржевой сделки', 'P', '2', NULL, 1),
 (2, 'до начала поставки', 'P', '1', NULL, 2),
 (2, 'до начала поставки', 'P', '2', NULL, 2),
 (3, 'до числа месяца, предшествующего месяцу поставки', 'P', '1', 3, 3),
 (3, 'до числа месяца, предшествующего месяцу поставки', 'P', '2', 3, 3),
 (4, 'на указанную дату', 'P', '1', NULL, 4),
 (5, 'без предоплаты', 'P', '3', NULL, 1);

-- Deferred-payment moments ('D').
INSERT INTO payment_moments (id_moment, moment, kind, percent_category, id_volume, sort_order) VALUES
 (11, 'с даты поставки товара', 'D', '2', NULL, 1),
 (11, 'с даты поставки товара', 'D', '3', NULL, 1),
 (12, 'с даты подписания товарно-транспортной накладной', 'D', '2', NULL, 2),
 (12, 'с даты подписания товарно-транспортной накладной', 'D', '3', NULL, 2),
 (13, 'до числа месяца, следующего за месяцем поставки', 'D', '2', 3, 3),
 (14, 'на указанную дату', 'D', '3', NULL, 4);

-- After a prepayment before the start of delivery the rest is paid against
-- the delivery documents.
INSERT INTO payment_moment_links (id_prep_moment, id_defer_moment) VALUES
 (2, 11), (2, 12), (2, 13),
 (3, 13);

-- Method 3 asks for the start date; term 20 for both dates.
INSERT INTO delivery_methods (id_deliv_method, name_deliv_method) VALUES
 (1, 'с даты регистрации биржевой сделки'),
 (2, 'с даты поступления предоплаты на счет продавца'),
 (3, 'с даты начала поставки'),
 (4, 'в срок - не позднее указанной даты');

INSERT INTO delivery_terms (id_term, id_deliv_method, term, sort_order) VALUES
 (10, 1, 'в течение 10 календарных дней', 1),
 (11, 1, 'в течение 30 календарных дней', 2),
 (12, 1, 'в течение 60 календарных дней', 3),
 (13, 2, 'в течение 5 банковских дней', 1),
 (14, 2, 'в течение 15 календарных дней', 2),
 (19, 3, 'в течение месяца', 1),
 (20, 3, 'до даты окончания поставки', 2),
 (30, 4, 'единовременно', 1);

-- Columns of the bid views (client grid 0). The lot's row shows the goods
-- group in place of the good while it is collapsed.
INSERT INTO view_template (client_grid_number, column_position, name, name_header, visibility, field_width, name_correspond_field, edit_type) VALUES
 (0, 1,  'NUM_LOT',            '№ лота',                   1, 50,   '',          1),
 (0, 2,  'NAME_GOOD',          'Наименование товара',      1, 170,  'NAME_GROUP', 2),
 (0, 3,  'GRADE',              'Марка (сорт)',             1, 90,   '',          2),
 (0, 4,  'SIZE_GOOD',          'Размер',                   1, 100,  '',          2),
 (0, 5,  'LOT_VALUE',          'Количество',               1, 80,   '',          1),
 (0, 6,  'ED_IZM',             'Ед. изм.',                 1, 45,   '',          2),
 (0, 7,  'START_PRICE',        'Цена за единицу',          1, 90,   '',          1),
 (0, 8,  'VAL_NAME_ENG',       'Валюта',                   1, 50,   '',          2),
 (0, 9,  'SUM_NDS',            'Сумма НДС',                1, 80,   '',          1),
 (0, 10, 'PRICE_WITH_NDS',     'Стоимость с НДС',          1, 100,  '',          1),
 (0, 11, 'USL_OPL',            'Условия оплаты',           1, 180,  '',          1),
 (0, 12, 'DELIVERY_PERIOD',    'Срок поставки',            1, 150,  '',          1),
 (0, 13, 'DELIVERY_BASIS',     'Базис поставки',           1, 120,  '',          2),
 (0, 14, 'IS_TRADE_ANALOGUES', 'Торговля аналогами',       1, 70,   '',          2),
 (0, 15, 'REASON_REJECTION',   'Причина отклонения',       1, 160,  '',          1),
 (0, 16, 'NAME_GROUP',         'Товарная группа',          0, NULL, 'NAME_GOOD',  1),
 (0, 17, 'ID_GOOD',            '',                         0, NULL, '',          1),
 (0, 18, 'ADD_GOOD',           '',                         0, NULL, '',          1),
 (0, 19, 'ID_TRADER',          '',                         0, NULL, '',          1),
 (0, 20, 'ID_STAT_GROUP',      '',                         0, NULL, '',          1),
 (0, 21, 'PRECISION',          '',                         0, NULL, '',          1),
 (0, 22, 'ANALOG',             '',                         0, NULL, '',          1);
