-- Participants: the demo firm 12 (trader 77), the broker firm 20 (trader 88)
-- with its clients, and two more firms whose traders have filed bids.
-- Registration numbers: the firm's id_firm in seven digits, then three digits.
INSERT INTO firms (id_firm, name_sh, name_full, reg_number, id_firm_type) VALUES
 (12, 'ОАО "Полесьенефтепродукт"', 'Открытое акционерное общество "Полесьенефтепродукт"', '0000012001', 1),
 (20, 'ООО "БрокКапитал"', 'Общество с ограниченной ответственностью "Брокерская компания БрокКапитал"', '0000020001', 2),
 (31, 'ОАО "Борисовдрев"', 'Открытое акционерное общество "Борисовдрев"', '0000031001', 1),
 (45, 'ЗАО "Минскметаллторг"', 'Закрытое акционерное общество "Минскметаллторг"', '0000045001', 1),
 (1234567, 'ООО "Лесторгинвест"', 'Общество с ограниченной ответственностью "Лесторгинвест"', '1234567001', 3),
 (2345678, 'ЧТУП "АгроМеталлСнаб"', 'Частное торговое унитарное предприятие "АгроМеталлСнаб"', '2345678001', 3),
 (3456789, 'ОДО "Нефтехимтрейд"', 'Общество с дополнительной ответственностью "Нефтехимтрейд"', '3456789001', 3),
 (4567890, 'СООО "ВудЭкспорт"', 'Совместное общество с ограниченной ответственностью "ВудЭкспорт"', '4567890001', 3);

INSERT INTO traders (id_trader, id_firm, fio, trader_reg_num, id_role) VALUES
 (77, 12, 'Ковалев Андрей Николаевич', 'ТР-000077', 1),
 (78, 12, 'Савицкий Дмитрий Олегович', 'ТР-000078', 1),
 (88, 20, 'Жукова Ольга Викторовна', 'ТР-000088', 1),
 (91, 31, 'Лукашевич Сергей Петрович', 'ТР-000091', 1),
 (95, 45, 'Новик Ирина Александровна', 'ТР-000095', 1);

INSERT INTO broker_clients (id_firm_broker, id_firm_client) VALUES
 (20, 1234567), (20, 2345678), (20, 3456789), (20, 4567890);

-- Lesstorginvest has both kinds of agreement, AgroMetallSnab a commission
-- agreement, WoodExport an agency agreement, Neftekhimtreid none.
INSERT INTO client_agreements (id_agreement, id_firm_broker, id_firm_client, id_docum_inventory, docum_number, docum_date) VALUES
 (501, 20, 1234567, 20, 'К-14/2023', '2023-02-14'),
 (502, 20, 1234567, 21, 'П-03/2024', '2024-01-09'),
 (503, 20, 2345678, 20, 'К-27/2023', '2023-06-01'),
 (504, 20, 4567890, 21, 'П-11/2024', '2024-03-18');

INSERT INTO firm_branches (id_firm_branch, id_firm, name_short, reg_number) VALUES
 (1201, 12, 'Филиал "Мозырская нефтебаза"', '0000012101'),
 (1202, 12, 'Филиал "Речицкий АЗК"', '0000012102'),
 (1234501, 1234567, 'Обособленное подразделение "Лесторгинвест-Пинск"', '1234567101');

-- Keys for tests until logins issue real ones.
INSERT INTO session_keys (session_key, id_trader, id_firm, issued_at) VALUES
 ('test-session-77', 77, 12, datetime('now', 'localtime')),
 ('test-session-88', 88, 20, datetime('now', 'localtime'));
