-- Path discovery: the menu and the address lines the discovery service answers
-- for a software identifier and a menu identifier (both compared without
-- regard to case). menu: entries separated by LF. paths: one line per entry
-- (LF), addresses separated by TAB. In paths, {base} stands for the
-- exchange's own base address http://HOST:PORT, {host} and {port} for its
-- parts. Any other software identifier is refused.
CREATE TABLE IF NOT EXISTS discovery_answers (
    software_id TEXT NOT NULL COLLATE NOCASE,
    menu_id     TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
    menu        TEXT NOT NULL,
    paths       TEXT NOT NULL,
    PRIMARY KEY (software_id, menu_id)
);

-- The application itself: one connection, every service on this exchange
-- (bid-loading, update, login, notice board).
INSERT INTO discovery_answers (software_id, menu_id, menu, paths) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', '',
 'Локальная биржа Tramelo',
 '{base}' || char(9) || '{base}' || char(9) || '{base}' || char(9) || '{base}');

-- A choice of connections (Rovian/MenuID = TRAINING in the settings file).
INSERT INTO discovery_answers (software_id, menu_id, menu, paths) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', 'TRAINING',
 'Основные торги' || char(10) || 'Учебные торги' || char(10) || 'Резервный канал',
 '{base}' || char(9) || '{base}' || char(9) || '{base}' || char(9) || '{base}' || char(10) ||
 'http://localhost:{port}' || char(9) || 'http://localhost:{port}' || char(9) ||
 'http://localhost:{port}' || char(9) || 'http://localhost:{port}' || char(10) ||
 'http://{host}:{port}' || char(9) || 'http://{host}:{port}' || char(9) ||
 'http://{host}:{port}' || char(9) || 'http://{host}:{port}');

-- An entry without addresses: the client must report it, not crash.
INSERT INTO discovery_answers (software_id, menu_id, menu, paths) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', 'NOPATHS', 'Подключение без адресов', '');

-- Another program of the exchange, offered two connections.
INSERT INTO discovery_answers (software_id, menu_id, menu, paths) VALUES
('{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}', '',
 'Биржевые торги' || char(10) || 'Аукцион',
 '{base}' || char(9) || '{base}' || char(10) || 'http://localhost:{port}');
