-- Only the admin or the column's owner may remove its registration.
DECLARE
  l_current_user  varchar(32);
  l_owner         {{GEOCOL}}.f_table_owner%TYPE;
BEGIN
  SELECT INTO l_current_user session_user;
  SELECT INTO l_owner f_table_owner FROM {{GEOCOL}}
   WHERE f_table_catalog = i_fTableCatalogVal AND f_table_schema = i_fTableSchemaVal
     AND f_table_name = i_fTableNameVal AND f_geometry_column= i_fGeometryColumnVal;
  IF FOUND AND l_current_user <> '{{ADMIN}}' AND l_current_user <> l_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', i_fTableSchemaVal, i_fTableNameVal;
  END IF;
  DELETE FROM {{GEOCOL}}
   WHERE f_table_catalog = i_fTableCatalogVal AND f_table_schema = i_fTableSchemaVal
     AND f_table_name = i_fTableNameVal
     AND f_geometry_column= i_fGeometryColumnVal;
  RETURN 0;
END;
