-- Notice board: the boards of the programs the service knows (software
-- identifier compared without regard to case) and their notices, shown in
-- position order, one per line. A program without a board is refused.
CREATE TABLE IF NOT EXISTS notice_boards (
    software_id TEXT PRIMARY KEY COLLATE NOCASE,
    title       TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notices (
    software_id TEXT NOT NULL COLLATE NOCASE REFERENCES notice_boards(software_id),
    position    INTEGER NOT NULL,
    text        TEXT NOT NULL,
    PRIMARY KEY (software_id, position)
);

INSERT INTO notice_boards (software_id, title) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', 'Удаленный загрузчик заявок'),
-- A second program with notices that carry characters outside the Cyrillic
-- 8-bit code page.
('{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}', 'Аукцион'),
-- A program whose board holds nothing but blanks.
('{9D41C7A0-2E6B-4F83-B1C5-7A0E3D9F6B24}', 'Учебный терминал');

INSERT INTO notices (software_id, position, text) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', 1,
 'Прием заявок на торговую сессию открывается в 10:00 по местному времени.'),
('{E66B80C9-597A-4975-9304-270798C88D51}', 2,
 'Гарантийное обеспечение должно поступить на счет биржи не позднее дня, предшествующего дню торгов.'),
('{E66B80C9-597A-4975-9304-270798C88D51}', 3,
 'Обновленный регламент биржевой торговли размещен на сайте биржи в разделе «Документы».'),
('{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}', 1, 'Шаг цены ≥ 0,5 %'),
('{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}', 2, 'Лоты № 1–3 сняты с торгов'),
('{9D41C7A0-2E6B-4F83-B1C5-7A0E3D9F6B24}', 1, '   ');
