-- Session stages, goods groups and trading sessions. Current sessions are
-- dated from the day the database is created, archived ones before it.
INSERT INTO session_stages (id_session_stage, name_session_stage) VALUES
 (1, 'Формирование сессии'),
 (2, 'Объявление сессии'),
 (3, 'Регистрация участников'),
 (4, 'Прием заявок приостановлен'),
 (5, 'Прием заявок'),
 (6, 'Прием и корректировка заявок'),
 (7, 'Торги проведены'),
 (8, 'Сессия закрыта');

INSERT INTO goods_groups (id_stat_group, name) VALUES
 (11, 'Нефтепродукты'),
 (12, 'Лесоматериалы'),
 (13, 'Металлопрокат');

-- id_type_market: 1 internal market, 2 export. id_session_type: 1 regular,
-- 2 timber auction, 4 with trade in analogues, 12 without a price step.
INSERT INTO sessions (id_session, name_session, time_begin, id_type_market, id_session_stage, id_session_type, price_step, archived, deposit_percent, min_deposit_sum) VALUES
 (512, 'Торговая сессия по нефтепродуктам', datetime('now', 'localtime', 'start of day', '+2 days', '+10 hours'), 1, 5, 1, 0.5, 0, 5, 5000),
 (513, 'Аукцион по лесопродукции', datetime('now', 'localtime', 'start of day', '+3 days', '+11 hours'), 1, 6, 2, NULL, 0, 3, 2000),
 (514, 'Торговая сессия по металлопрокату с торговлей аналогами', datetime('now', 'localtime', 'start of day', '+4 days', '+10 hours', '+30 minutes'), 1, 5, 4, 1, 0, 5, 10000),
 (515, 'Экспортная торговая сессия', datetime('now', 'localtime', 'start of day', '+5 days', '+12 hours'), 2, 5, 12, 0.5, 0, 10, NULL),
 (516, 'Дополнительная сессия по нефтепродуктам', datetime('now', 'localtime', 'start of day', '+1 days', '+14 hours'), 1, 4, 1, 0.5, 0, 5, 5000),
 (517, 'Аукцион по лесопродукции (повторный)', datetime('now', 'localtime', 'start of day', '-1 days', '+11 hours'), 1, 7, 2, NULL, 0, 3, 2000),
 (470, 'Аукцион по лесопродукции', datetime('now', 'localtime', 'start of day', '-45 days', '+11 hours'), 1, 7, 2, NULL, 1, 3, 2000),
 (480, 'Торговая сессия по нефтепродуктам', datetime('now', 'localtime', 'start of day', '-30 days', '+10 hours'), 1, 8, 1, 0.5, 1, 5, 5000),
 (481, 'Торговая сессия по металлопрокату с торговлей аналогами', datetime('now', 'localtime', 'start of day', '-20 days', '+10 hours', '+30 minutes'), 1, 8, 4, 1, 1, 5, 10000);

INSERT INTO session_goods_groups (id_session, id_stat_group, sort_order) VALUES
 (512, 11, 1),
 (513, 12, 1),
 (514, 13, 1), (514, 11, 2),
 (515, 11, 1), (515, 12, 2), (515, 13, 3),
 (516, 11, 1),
 (517, 12, 1),
 (470, 12, 1),
 (480, 11, 1),
 (481, 13, 1), (481, 11, 2);
