-- Templates that exercise the editor's edges (no session trades these bid
-- types): bid type 19 has seven fields, too few to take a filed lot into;
-- its fifth field names no dependency (0) and its sixth one beyond the
-- template (99).
INSERT INTO template_fields (id_bid_type, id_type_market, field_number, name, name_header, visibility, field_width,
    editor_type, readonly, txt_edit_length, edit_mask, field_deps, not_copy, id, count_when_collapsing, get_precision,
    id_dict_number, required) VALUES
 (19, 0, 1, 'NAME_GOOD',    'Наименование товара', 1, 160, 1, 0, 0,  '', 1,  0, 901, '', '', 71, 0),
 (19, 0, 2, 'STAT_CODE_1',  'Код товара',          0, NULL, 2, 1, 0, '', 1,  0, 902, '', '', 0,  0),
 (19, 0, 3, 'ED_IZM',       'Ед. изм.',            1, 50,  1, 0, 0,  '', 2,  0, 903, '', '', 77, 0),
 (19, 0, 4, 'STAT_CODE_58', 'Код единицы',         0, NULL, 2, 1, 0, '', 2,  0, 904, '', '', 0,  0),
 (19, 0, 5, 'MANUFACTURER', 'Производитель',       1, 120, 2, 0, 100, '', 0, 0, 905, '', '', 0,  0),
 (19, 0, 6, 'ADD_TERMS',    'Дополнительные условия', 1, 160, 6, 0, 0, '', 99, 1, 906, '', '', 0, 0),
 (19, 0, 7, 'SORT',         'Порядок',             0, NULL, 2, 1, 0, '', 1,  0, 907, '', '', 0,  0);
