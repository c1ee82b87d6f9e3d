-- An XML column's row removed by its registration's owner or the admin; none answers
-- -20334.
CREATE FUNCTION {routine} (i_column_id INTEGER)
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
  DELETE FROM {vyr_xml_columns} WHERE column_id = i_column_id;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -20334; END IF;
  RETURN 0;
END FUNCTION;
