-- An XML column's index, minimum id, keyword and flags, changed by its registration's
-- owner or the admin; flags of -1 keep the stored ones, and no such column answers -20334.
CREATE FUNCTION {routine} (i_column_id INTEGER, i_index_id INTEGER, i_minimum_id INTEGER,
    i_config_keyword VARCHAR(32), i_xflags INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN -20333; END IF;
    IF sql_code = -275 THEN RETURN -20025; END IF;
    RETURN -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {vyr_xml_columns} c, {table_registry} r
      WHERE c.column_id = i_column_id AND r.registration_id = c.registration_id AND r.owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {vyr_xml_columns} SET index_id = i_index_id, minimum_id = i_minimum_id, config_keyword = i_config_keyword,
      xflags = CASE WHEN i_xflags = -1 THEN xflags ELSE i_xflags END
    WHERE column_id = i_column_id;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -20334; END IF;
  RETURN 0;
END FUNCTION;
