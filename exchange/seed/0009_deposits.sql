-- Deposits paid in for the current sessions. Firm 12 has none for the timber
-- auction 513; the broker 20 has paid for itself (no minimum set) and for two
-- of its clients.
INSERT INTO deposits (id_session, id_firm, id_firm_client, deposit_type, id_naprav, min_deposit, paid_deposit, lock_deposit, currency, precision) VALUES
 (512, 12, NULL, 1, '2', 5000, 150000, 0, 'BYN', 2),
 (512, 12, NULL, 2, '2', NULL, 50000, 0, 'BYN', 2),
 (512, 12, NULL, 1, '1', 5000, 20000, 2500, 'BYN', 2),
 (512, 20, NULL, 1, '1', NULL, 12000, 0, 'BYN', 2),
 (512, 20, 1234567, 1, '1', 5000, 60000, 0, 'BYN', 2),
 (512, 20, 2345678, 1, '1', 5000, 15000, 0, 'BYN', 2),
 (512, 20, NULL, 1, '2', NULL, 8000, 0, 'BYN', 2),
 (512, 20, 4567890, 3, '2', NULL, 25000, 0, 'BYN', 2),
 (514, 12, NULL, 1, '1', 10000, 30000, 0, 'BYN', 2),
 (514, 12, NULL, 3, '1', NULL, 10000, 0, 'BYN', 2),
 (514, 45, NULL, 1, '1', 10000, 80000, 0, 'BYN', 2),
 (515, 12, NULL, 1, '2', NULL, 200000, 0, 'USD', 2);
