-- Bid templates of the three goods groups. Every field is described once in
-- tmp_field_defs (its dependency named by field name) and placed in each
-- template by tmp_layout, which may give a field its own dictionary or
-- dependency. Fields come in pairs: a list field and its code column, a money
-- field and the hidden column that keeps its own value while a lot is
-- collapsed, or two related plain fields. The last three pairs (trader,
-- firm, row identifier) are filled by the client and never loaded back.
CREATE TEMP TABLE tmp_field_defs (
    name TEXT PRIMARY KEY, name_header TEXT, visibility INTEGER, field_width INTEGER,
    editor_type INTEGER, readonly INTEGER, txt_edit_length INTEGER, edit_mask TEXT,
    not_copy INTEGER, id INTEGER, count_when_collapsing TEXT, get_precision TEXT,
    id_dict_number INTEGER, required INTEGER, deps_name TEXT
);

INSERT INTO tmp_field_defs VALUES
 ('NAME_GOOD',           'Наименование товара',     1, 160, 1, 0, 0,   '',          0, 101, '',  '',  71, 1, 'NAME_GOOD'),
 ('STAT_CODE_1',         'Код товара',              0, NULL, 2, 1, 0,  '',          0, 102, '',  '',  0,  0, 'NAME_GOOD'),
 ('ID_OKRB',             'Код ОКРБ',                1, 110, 1, 1, 20,  '',          0, 103, '',  '',  72, 1, 'STAT_CODE_1'),
 ('STAT_CODE_53',        'Статистический код',      0, NULL, 2, 1, 0,  '',          0, 104, '',  '',  0,  0, 'STAT_CODE_1'),
 ('WOOD',                'Порода древесины',        1, 90,  1, 0, 0,   '',          0, 105, '',  '',  74, 1, 'STAT_CODE_1'),
 ('STAT_CODE_54',        'Код породы',              0, NULL, 2, 1, 0,  '',          0, 106, '',  '',  0,  0, 'STAT_CODE_1'),
 ('GRADE',               'Марка (сорт)',            1, 100, 1, 0, 0,   '',          3, 107, '',  '',  73, 1, 'STAT_CODE_1'),
 ('STAT_CODE_55',        'Код марки',               0, NULL, 2, 1, 0,  '',          2, 108, '',  '',  0,  0, 'STAT_CODE_1'),
 ('ID_NAPRAV',           'Направление сделки',      1, 80,  1, 0, 0,   '',          0, 109, '',  '',  81, 1, 'STAT_CODE_1'),
 ('STAT_CODE_2',         'Код направления',         0, NULL, 2, 1, 0,  '',          0, 110, '',  '',  0,  0, 'STAT_CODE_1'),
 ('SIZE_GOOD',           'Размер',                  1, 120, 1, 0, 0,   '',          2, 111, '',  '',  75, 1, 'STAT_CODE_1'),
 ('STAT_CODE_56',        'Код размера',             0, NULL, 2, 1, 0,  '',          2, 112, '',  '',  0,  0, 'STAT_CODE_1'),
 ('PACKING',             'Вид упаковки',            1, 120, 1, 1, 60,  '',          0, 113, '',  '',  76, 0, 'STAT_CODE_1'),
 ('STAT_CODE_57',        'Код упаковки',            0, NULL, 2, 1, 0,  '',          0, 114, '',  '',  0,  0, 'STAT_CODE_1'),
 ('ED_IZM',              'Ед. изм.',                1, 50,  1, 0, 0,   '',          0, 115, '',  '',  77, 1, 'STAT_CODE_1'),
 ('STAT_CODE_58',        'Код единицы',             0, NULL, 2, 1, 0,  '',          0, 116, '',  '',  0,  0, 'STAT_CODE_1'),
 ('IS_TRADE_ANALOGUES',  'Торговля аналогами',      1, 70,  1, 0, 0,   '',          0, 117, '',  '',  82, 0, 'STAT_CODE_2'),
 ('STAT_CODE_60',        'Код признака аналогов',   0, NULL, 2, 1, 0,  '',          0, 118, '',  '',  0,  0, 'STAT_CODE_2'),
 ('DELIVERY_BASIS',      'Базис поставки',          1, 130, 1, 1, 100, '',          0, 119, '',  '',  83, 1, 'STAT_CODE_1'),
 ('STAT_CODE_59',        'Код базиса',              0, NULL, 2, 1, 0,  '',          0, 120, '',  '',  0,  0, 'STAT_CODE_1'),
 ('VAL_NAME_ENG',        'Валюта',                  1, 55,  1, 0, 0,   '',          0, 121, '',  '',  78, 1, 'STAT_CODE_1'),
 ('STAT_CODE_15',        'Код валюты',              0, NULL, 2, 1, 0,  '',          0, 122, '',  '',  0,  0, 'STAT_CODE_1'),
 ('PRECISION',           'Точность',                0, NULL, 1, 0, 0,  '',          0, 123, '',  '',  79, 0, 'STAT_CODE_15'),
 ('STAT_CODE_17',        'Код точности',            0, NULL, 2, 1, 0,  '',          0, 124, '',  '',  0,  0, 'STAT_CODE_15'),
 ('START_PRICE',         'Цена за единицу',         1, 90,  7, 0, 0,   '',          2, 125, '',  '2', 0,  1, 'STAT_CODE_15'),
 ('START_PRICE_S',       '',                        0, NULL, 2, 1, 0,  '',          2, 126, '',  '1', 0,  0, 'STAT_CODE_15'),
 ('LOT_VALUE',           'Количество',              1, 80,  8, 0, 0,   '',          2, 127, '1', '',  0,  1, 'STAT_CODE_58'),
 ('LOT_VALUE_S',         '',                        0, NULL, 2, 1, 0,  '',          2, 128, '',  '',  0,  0, 'STAT_CODE_58'),
 ('price_step',          'Шаг цены',                1, 70,  7, 1, 0,   '',          2, 129, '',  '2', 0,  0, 'START_PRICE'),
 ('price_step_s',        '',                        0, NULL, 2, 1, 0,  '',          2, 130, '',  '1', 0,  0, 'START_PRICE'),
 ('ACT',                 'Ставка НДС',              1, 60,  1, 0, 0,   '',          0, 131, '',  '',  80, 1, 'STAT_CODE_1'),
 ('STAT_CODE_16',        'НДС, %',                  0, NULL, 2, 1, 0,  '',          0, 132, '',  '',  0,  0, 'STAT_CODE_1'),
 ('SUM_NDS',             'Сумма НДС',               1, 80,  7, 1, 0,   '',          2, 133, '1', '2', 0,  0, 'STAT_CODE_16'),
 ('SUM_NDS_S',           '',                        0, NULL, 2, 1, 0,  '',          2, 134, '',  '1', 0,  0, 'STAT_CODE_16'),
 ('price_without_nds',   'Стоимость без НДС',       1, 90,  4, 1, 0,   '',          2, 135, '1', '',  0,  0, 'START_PRICE'),
 ('price_without_nds_s', '',                        0, NULL, 2, 1, 0,  '',          2, 136, '',  '',  0,  0, 'START_PRICE'),
 ('price_with_nds',      'Стоимость с НДС',         1, 90,  4, 1, 0,   '',          2, 137, '1', '',  0,  0, 'START_PRICE'),
 ('price_with_nds_s',    '',                        0, NULL, 2, 1, 0,  '',          2, 138, '',  '',  0,  0, 'START_PRICE'),
 ('USL_OPL',             'Условия оплаты',          1, 200, 11, 0, 250, '',         0, 139, '',  '',  0,  1, 'STAT_CODE_1'),
 ('delivery_period',     'Срок поставки',           1, 160, 10, 0, 250, '',         0, 140, '',  '',  0,  1, 'STAT_CODE_1'),
 ('delivery_method',     'Начало поставки',         0, NULL, 2, 1, 0,  '',          0, 141, '',  '',  0,  0, 'STAT_CODE_1'),
 ('stat_code_50',        'Код начала поставки',     0, NULL, 2, 1, 0,  '',          0, 142, '',  '',  0,  0, 'STAT_CODE_1'),
 ('stat_term',           'Срок',                    0, NULL, 2, 1, 0,  '',          0, 143, '',  '',  0,  0, 'STAT_CODE_1'),
 ('stat_code_49',        'Код срока',               0, NULL, 2, 1, 0,  '',          0, 144, '',  '',  0,  0, 'STAT_CODE_1'),
 ('DELIVERY_DATE_BEGIN', 'Дата начала поставки',    1, 80,  9, 1, 0,   '',          0, 145, '',  '',  0,  0, 'STAT_CODE_1'),
 ('DELIVERY_DATE_END',   'Дата окончания поставки', 1, 80,  9, 1, 0,   '',          0, 146, '',  '',  0,  0, 'STAT_CODE_1'),
 ('MANUFACTURER',        'Производитель',           1, 120, 2, 0, 100, '',          0, 147, '',  '',  0,  0, 'STAT_CODE_1'),
 ('COUNTRY',             'Страна происхождения',    1, 90,  2, 0, 60,  '',          0, 148, '',  '',  0,  0, 'STAT_CODE_1'),
 ('ADD_TERMS',           'Дополнительные условия',  1, 160, 6, 0, 0,   '',          1, 149, '',  '',  0,  0, 'STAT_CODE_1'),
 ('KOD_TNVED',           'Код ТН ВЭД',              1, 80,  3, 0, 10,  '\d{0,10}',  0, 150, '',  '',  0,  0, 'STAT_CODE_1'),
 ('BASE_GOOD',           'Несколько позиций',       1, 60,  5, 0, 0,   '',          0, 151, '',  '',  0,  0, 'STAT_CODE_1'),
 ('id_firm_branch',      'Подразделение',           0, NULL, 2, 1, 0,  '',          0, 152, '',  '',  0,  0, 'NAME_GOOD'),
 ('num_lot',             '№ лота',                  0, NULL, 2, 1, 0,  '',          0, 153, '',  '',  0,  0, 'NAME_GOOD'),
 ('id_session',          'Сессия',                  0, NULL, 2, 1, 0,  '',          0, 154, '',  '',  0,  1, 'NAME_GOOD'),
 ('name_client',         'Рег. № клиента',          0, NULL, 2, 1, 0,  '',          0, 155, '',  '',  0,  0, 'NAME_GOOD'),
 ('name_fclient',        'Клиент',                  0, NULL, 2, 1, 0,  '',          0, 156, '',  '',  0,  0, 'NAME_GOOD'),
 ('id_stat_group',       'Товарная группа',         0, NULL, 2, 1, 0,  '',          0, 157, '',  '',  0,  0, 'NAME_GOOD'),
 ('id_type_market',      'Тип рынка',               0, NULL, 2, 1, 0,  '',          0, 158, '',  '',  0,  0, 'NAME_GOOD'),
 ('name_trader',         'Трейдер',                 0, NULL, 2, 1, 0,  '',          0, 159, '',  '',  0,  0, 'NAME_GOOD'),
 ('id_trader',           'Код трейдера',            0, NULL, 2, 1, 0,  '',          0, 160, '',  '',  0,  0, 'NAME_GOOD'),
 ('name_saler',          'Участник',                0, NULL, 2, 1, 0,  '',          0, 161, '',  '',  0,  0, 'NAME_GOOD'),
 ('id_saler',            'Код участника',           0, NULL, 2, 1, 0,  '',          0, 162, '',  '',  0,  0, 'NAME_GOOD'),
 ('id_good',             'Строка',                  0, NULL, 2, 1, 0,  '',          0, 163, '',  '',  0,  0, 'NAME_GOOD'),
 ('SORT',                'Порядок',                 0, NULL, 2, 1, 0,  '',          0, 164, '',  '',  0,  0, 'NAME_GOOD');

CREATE TEMP TABLE tmp_layout (
    id_bid_type INTEGER, field_number INTEGER, name TEXT,
    dict_override INTEGER, deps_override TEXT
);

-- The common tail after the good's own lists, placed from field number n.
CREATE TEMP TABLE tmp_tail (k INTEGER PRIMARY KEY, name TEXT);
INSERT INTO tmp_tail (k, name) VALUES
 (0, 'DELIVERY_BASIS'), (1, 'STAT_CODE_59'), (2, 'VAL_NAME_ENG'), (3, 'STAT_CODE_15'),
 (4, 'PRECISION'), (5, 'STAT_CODE_17'), (6, 'START_PRICE'), (7, 'START_PRICE_S'),
 (8, 'LOT_VALUE'), (9, 'LOT_VALUE_S'), (10, 'price_step'), (11, 'price_step_s'),
 (12, 'ACT'), (13, 'STAT_CODE_16'), (14, 'SUM_NDS'), (15, 'SUM_NDS_S'),
 (16, 'price_without_nds'), (17, 'price_without_nds_s'), (18, 'price_with_nds'), (19, 'price_with_nds_s'),
 (20, 'USL_OPL'), (21, 'delivery_period'), (22, 'delivery_method'), (23, 'stat_code_50'),
 (24, 'stat_term'), (25, 'stat_code_49'), (26, 'DELIVERY_DATE_BEGIN'), (27, 'DELIVERY_DATE_END'),
 (28, 'MANUFACTURER'), (29, 'COUNTRY'), (30, 'ADD_TERMS'), (31, 'KOD_TNVED'),
 (32, 'BASE_GOOD'), (33, 'id_firm_branch'), (34, 'num_lot'), (35, 'id_session'),
 (36, 'name_client'), (37, 'name_fclient'), (38, 'id_stat_group'), (39, 'id_type_market'),
 (40, 'name_trader'), (41, 'id_trader'), (42, 'name_saler'), (43, 'id_saler'),
 (44, 'id_good'), (45, 'SORT');

-- Oil products: grade, direction, analogues flag, unit, packing.
INSERT INTO tmp_layout (id_bid_type, field_number, name) VALUES
 (11, 1, 'NAME_GOOD'), (11, 2, 'STAT_CODE_1'), (11, 3, 'ID_OKRB'), (11, 4, 'STAT_CODE_53'),
 (11, 5, 'GRADE'), (11, 6, 'STAT_CODE_55'), (11, 7, 'ID_NAPRAV'), (11, 8, 'STAT_CODE_2'),
 (11, 9, 'IS_TRADE_ANALOGUES'), (11, 10, 'STAT_CODE_60'), (11, 11, 'ED_IZM'), (11, 12, 'STAT_CODE_58'),
 (11, 13, 'PACKING'), (11, 14, 'STAT_CODE_57');
INSERT INTO tmp_layout (id_bid_type, field_number, name) SELECT 11, 15 + k, name FROM tmp_tail;

-- Timber: the species decides the grades, the size the packing and unit
-- (the fourth visible column depends on the species, the seventh and eighth
-- on the size).
INSERT INTO tmp_layout (id_bid_type, field_number, name, dict_override, deps_override) VALUES
 (12, 1, 'NAME_GOOD', NULL, NULL), (12, 2, 'STAT_CODE_1', NULL, NULL),
 (12, 3, 'ID_OKRB', NULL, NULL), (12, 4, 'STAT_CODE_53', NULL, NULL),
 (12, 5, 'WOOD', NULL, NULL), (12, 6, 'STAT_CODE_54', NULL, NULL),
 (12, 7, 'GRADE', 84, 'STAT_CODE_54'), (12, 8, 'STAT_CODE_55', NULL, 'STAT_CODE_54'),
 (12, 9, 'ID_NAPRAV', NULL, NULL), (12, 10, 'STAT_CODE_2', NULL, NULL),
 (12, 11, 'SIZE_GOOD', NULL, NULL), (12, 12, 'STAT_CODE_56', NULL, NULL),
 (12, 13, 'PACKING', NULL, 'STAT_CODE_56'), (12, 14, 'STAT_CODE_57', NULL, 'STAT_CODE_56'),
 (12, 15, 'ED_IZM', NULL, 'STAT_CODE_56'), (12, 16, 'STAT_CODE_58', NULL, 'STAT_CODE_56'),
 (12, 17, 'IS_TRADE_ANALOGUES', NULL, NULL), (12, 18, 'STAT_CODE_60', NULL, NULL);
INSERT INTO tmp_layout (id_bid_type, field_number, name) SELECT 12, 19 + k, name FROM tmp_tail;

-- Steel: grade and size of each position.
INSERT INTO tmp_layout (id_bid_type, field_number, name) VALUES
 (13, 1, 'NAME_GOOD'), (13, 2, 'STAT_CODE_1'), (13, 3, 'ID_OKRB'), (13, 4, 'STAT_CODE_53'),
 (13, 5, 'GRADE'), (13, 6, 'STAT_CODE_55'), (13, 7, 'ID_NAPRAV'), (13, 8, 'STAT_CODE_2'),
 (13, 9, 'IS_TRADE_ANALOGUES'), (13, 10, 'STAT_CODE_60'), (13, 11, 'SIZE_GOOD'), (13, 12, 'STAT_CODE_56'),
 (13, 13, 'ED_IZM'), (13, 14, 'STAT_CODE_58'), (13, 15, 'PACKING'), (13, 16, 'STAT_CODE_57');
INSERT INTO tmp_layout (id_bid_type, field_number, name) SELECT 13, 17 + k, name FROM tmp_tail;

INSERT INTO template_fields (id_bid_type, id_type_market, field_number, name, name_header, visibility,
    field_width, editor_type, readonly, txt_edit_length, edit_mask, field_deps, not_copy, id,
    count_when_collapsing, get_precision, id_dict_number, required)
SELECT l.id_bid_type, 0, l.field_number, d.name, d.name_header, d.visibility,
    d.field_width, d.editor_type, d.readonly, d.txt_edit_length, d.edit_mask,
    (SELECT p.field_number FROM tmp_layout p
      WHERE p.id_bid_type = l.id_bid_type AND p.name = COALESCE(l.deps_override, d.deps_name)),
    d.not_copy, d.id, d.count_when_collapsing, d.get_precision,
    COALESCE(l.dict_override, d.id_dict_number), d.required
FROM tmp_layout l JOIN tmp_field_defs d ON d.name = l.name
ORDER BY l.id_bid_type, l.field_number;

DROP TABLE tmp_tail;
DROP TABLE tmp_layout;
DROP TABLE tmp_field_defs;
