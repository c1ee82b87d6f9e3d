-- XML columns belong to the owner of the registered table (or the admin).
DECLARE
  r_owner   {{REGISTRY}}.owner%TYPE;
  r_schema  {{REGISTRY}}.schema%TYPE;
  r_table   {{REGISTRY}}.table_name%TYPE;
BEGIN
  SELECT r.owner, r.schema, r.table_name INTO r_owner, r_schema, r_table
    FROM {{REGISTRY}} r JOIN {{XMLCOLUMNS}} x ON x.registration_id = r.registration_id
   WHERE x.column_id = i_column_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> r_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', r_schema, r_table;
  END IF;
  DELETE FROM {{XMLCOLUMNS}} WHERE column_id = i_column_id;
  RETURN 0;
END;
