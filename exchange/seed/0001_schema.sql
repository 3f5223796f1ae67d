-- Tables of the local exchange. Later seed files add data or alter tables;
-- never edit a seed file that has shipped, add a new one.
CREATE TABLE IF NOT EXISTS exchange_info (
    key   TEXT PRIMARY KEY,
    value TEXT
);
INSERT INTO exchange_info (key, value) VALUES ('name', 'Tramelo local exchange');
