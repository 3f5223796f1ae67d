-- A second set of view templates that lists only the columns a view shows,
-- as a server may whose template names nothing it does not show: no
-- identifiers, no precision, no analogue marker. The rows of a view page
-- carry those fields whichever set is served. The exchange serves one set,
-- chosen at start ("full" unless --view-template says otherwise).
CREATE TABLE view_template_new (
    template_set          TEXT NOT NULL DEFAULT 'full',
    client_grid_number    INTEGER NOT NULL,
    column_position       INTEGER NOT NULL,
    name                  TEXT NOT NULL,
    name_header           TEXT NOT NULL DEFAULT '',
    visibility            INTEGER NOT NULL DEFAULT 1,
    field_width           INTEGER,
    name_correspond_field TEXT NOT NULL DEFAULT '',
    edit_type             INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (template_set, client_grid_number, column_position)
);
INSERT INTO view_template_new (template_set, client_grid_number, column_position, name, name_header, visibility,
    field_width, name_correspond_field, edit_type)
SELECT 'full', client_grid_number, column_position, name, name_header, visibility, field_width,
       name_correspond_field, edit_type
FROM view_template;
DROP TABLE view_template;
ALTER TABLE view_template_new RENAME TO view_template;

-- The shown columns in their order, numbered from 1 again.
INSERT INTO view_template (template_set, client_grid_number, column_position, name, name_header, visibility,
    field_width, name_correspond_field, edit_type)
SELECT 'shown', client_grid_number,
       ROW_NUMBER() OVER (PARTITION BY client_grid_number ORDER BY column_position),
       name, name_header, visibility, field_width, name_correspond_field, edit_type
FROM view_template WHERE template_set = 'full' AND visibility <> 0;
