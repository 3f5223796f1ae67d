-- Session keys now come from the login service; the fixed keys that stood in
-- for it are no longer accepted.
DELETE FROM session_keys WHERE session_key IN ('test-session-77', 'test-session-88');
