-- Timber has no analogue mode: its template keeps the analogues flag hidden.
UPDATE template_fields SET visibility = 0 WHERE id_bid_type = 12 AND name = 'IS_TRADE_ANALOGUES';
