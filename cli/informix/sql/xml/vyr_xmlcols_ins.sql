-- An XML column of a registration, written by its owner or the admin, its name lowered:
-- the SERIAL id and 0, or NULL and the code.
CREATE FUNCTION {routine} (i_registration_id INTEGER, i_column_name VARCHAR(32), i_index_id INTEGER,
    i_minimum_id INTEGER, i_config_keyword VARCHAR(32), i_xflags INTEGER)
  RETURNING INTEGER, INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE new_id INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN NULL, -20333; END IF;
    IF sql_code = -275 THEN RETURN NULL, -20025; END IF;
    RETURN NULL, -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {table_registry}
      WHERE registration_id = i_registration_id AND owner = USER) THEN
    RETURN NULL, -20025;
  END IF;
  INSERT INTO {vyr_xml_columns} (column_id, registration_id, column_name, index_id, minimum_id, config_keyword, xflags)
    VALUES (0, i_registration_id, LOWER(i_column_name), i_index_id, i_minimum_id, i_config_keyword, i_xflags);
  LET new_id = DBINFO('sqlca.sqlerrd1');
  RETURN new_id, 0;
END FUNCTION;
