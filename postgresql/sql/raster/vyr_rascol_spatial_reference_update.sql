DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{RASCOL_CHECK}}(i_rastercolumn_id) IS TRUE THEN
    UPDATE {{SREF}} SET srtext = i_srtext
     WHERE srid IN (SELECT srid from {{RASCOL}}
                     WHERE rastercolumn_id = i_rastercolumn_id);
  END IF;
  RETURN 0;
END;
