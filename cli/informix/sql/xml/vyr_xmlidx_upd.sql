-- An XML index's name (as given) and description, changed by its owner or the admin;
-- none answers -20334.
CREATE FUNCTION {routine} (i_index_id INTEGER, i_index_name VARCHAR(32), i_description VARCHAR(64))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN -20333; END IF;
    IF sql_code = -275 THEN RETURN -20025; END IF;
    RETURN -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {vyr_xml_indexes} WHERE index_id = i_index_id AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {vyr_xml_indexes} SET index_name = i_index_name, description = i_description WHERE index_id = i_index_id;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -20334; END IF;
  RETURN 0;
END FUNCTION;
