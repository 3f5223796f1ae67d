-- Update service: the programs it knows and the rules by which it judges a
-- version. update_software: one row per program (software identifier and
-- module name both compared without regard to case); download_url may hold
-- {base}, the exchange's own address http://HOST:PORT; an empty one means no
-- distribution is published and the download address is refused.
-- update_rules: checked in position order, the first whose pattern (SQLite
-- GLOB: * any text, ? one character) matches the version decides: code 0
-- accepted, 1 refused with message as the reason, 2 outdated (the answer
-- carries the program's current version). A version no rule matches is
-- outdated when it is below current_version and accepted otherwise.
CREATE TABLE IF NOT EXISTS update_software (
    software_id     TEXT PRIMARY KEY COLLATE NOCASE,
    module_name     TEXT NOT NULL UNIQUE COLLATE NOCASE,
    current_version TEXT NOT NULL,
    download_url    TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS update_rules (
    software_id TEXT NOT NULL COLLATE NOCASE REFERENCES update_software(software_id),
    position    INTEGER NOT NULL,
    pattern     TEXT NOT NULL,
    code        INTEGER NOT NULL CHECK (code IN (0, 1, 2)),
    message     TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (software_id, position)
);

INSERT INTO update_software (software_id, module_name, current_version, download_url) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', 'tramelo', '1.0.22.2', '{base}/downloads/tramelo/1.0.22.2/tramelo-setup.tar.gz');

-- Two more programs of the exchange whose current versions are above this
-- client's: the auction terminal publishes its distribution, the training
-- terminal does not.
INSERT INTO update_software (software_id, module_name, current_version, download_url) VALUES
('{3B2F8D14-6C1A-4E7B-A5D9-0F2E4C6B8A17}', 'auction', '2.1.0.0', '{base}/downloads/auction/2.1.0.0/auction-setup.tar.gz'),
('{9D41C7A0-2E6B-4F83-B1C5-7A0E3D9F6B24}', 'training', '3.0.0.0', '');

INSERT INTO update_rules (software_id, position, pattern, code, message) VALUES
('{E66B80C9-597A-4975-9304-270798C88D51}', 1, '1.0.22.2', 0, ''),
('{E66B80C9-597A-4975-9304-270798C88D51}', 2, '1.0.21.*', 2, ''),
('{E66B80C9-597A-4975-9304-270798C88D51}', 3, '1.0.20.*', 1,
 'Версия программы снята с обслуживания. Обратитесь в службу технической поддержки биржи'),
('{E66B80C9-597A-4975-9304-270798C88D51}', 4, '0.*', 1,
 'Пробные версии программы к работе на бирже не допускаются');
