-- Owner check of a raster column: the admin may change any, other users their own.
DECLARE
  vyr_dba         varchar(32);
  l_current_user  varchar(32);
  rascol_owner    {{RASCOL}}.owner%TYPE;
BEGIN
  vyr_dba := '{{ADMIN}}';
  SELECT INTO l_current_user session_user;
  SELECT INTO rascol_owner owner FROM {{RASCOL}} r
   WHERE r.rastercolumn_id = i_rastercolumn_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Rastercolumn % not found.', i_rastercolumn_id;
  END IF;
  IF l_current_user <> vyr_dba AND l_current_user <> rascol_owner THEN
    RAISE EXCEPTION 'Not owner of rastercolumn %.', i_rastercolumn_id;
  END IF;
  RETURN 't';
END;
