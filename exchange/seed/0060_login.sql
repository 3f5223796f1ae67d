-- Login service: known applications, traders' credentials, one-time keys.
-- Credentials hold no usable secret: the client sends MD5(password) as 32
-- upper-case hex digits, and the table keeps only
-- PBKDF2-HMAC-SHA256(that text, salt, iterations) (see docs/login.md).

-- Owned by the bid-loading data; created here too in case this runs alone.
CREATE TABLE IF NOT EXISTS session_keys (
    session_key TEXT PRIMARY KEY,
    id_trader   INTEGER NOT NULL,
    id_firm     INTEGER NOT NULL,
    issued_at   TEXT NOT NULL
);

CREATE TABLE login_applications (
    id_application TEXT PRIMARY KEY COLLATE NOCASE,
    name           TEXT NOT NULL
);
INSERT INTO login_applications (id_application, name)
VALUES ('{E66B80C9-597A-4975-9304-270798C88D51}', 'Tramelo');

CREATE TABLE login_credentials (
    login           TEXT PRIMARY KEY COLLATE NOCASE,
    salt            TEXT NOT NULL,    -- hex
    iterations      INTEGER NOT NULL,
    verifier        TEXT NOT NULL,    -- hex
    id_trader       INTEGER NOT NULL,
    id_firm         INTEGER NOT NULL,
    id_role         INTEGER NOT NULL,
    -- What the service adds to a successful answer (a password about to
    -- expire and the like); the client does not read it.
    error_code      INTEGER NOT NULL DEFAULT 0,
    warning_message TEXT NOT NULL DEFAULT ''
);
INSERT INTO login_credentials (login, salt, iterations, verifier, id_trader, id_firm, id_role)
VALUES ('demo', 'b97d57b60edd7f5dc2b30666d5c39201', 10000,
        '00e2cb6055781a3f9c4e0820518a2963736fef70ff7c10097d8fe4be5c2f080f', 77, 12, 1);
INSERT INTO login_credentials (login, salt, iterations, verifier, id_trader, id_firm, id_role)
VALUES ('broker', 'b58c1fbe531471ea2c454b01036151b6', 10000,
        'bfa36a81c5e15b6b72443a37797b7c9f62f79efc1d8ed671e557f2054498ea5e', 88, 20, 1);
-- The demo trader once more, with a warning in the answer.
INSERT INTO login_credentials (login, salt, iterations, verifier, id_trader, id_firm, id_role, error_code, warning_message)
VALUES ('expiring', 'f88e5046268f9558d665ba5f44c48aa6', 10000,
        'd070b2031e25a0ecdf94c60079a80ce445c41d6d88c5ccf6215c0034a486343c', 77, 12, 1,
        1, 'Срок действия пароля истекает через 3 дня');

CREATE TABLE login_temp_keys (
    temp_key  TEXT PRIMARY KEY,
    issued_at TEXT NOT NULL,
    used      INTEGER NOT NULL DEFAULT 0
);
