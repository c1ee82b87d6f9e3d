-- An XML index of the caller's own (or any for the admin), its name lowered: the SERIAL
-- id and 0, or NULL and the code (-20333 for a name taken).
CREATE FUNCTION {routine} (i_owner VARCHAR(32), i_index_name VARCHAR(32), i_index_type INTEGER,
    i_description VARCHAR(64))
  RETURNING INTEGER, INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE new_id INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN NULL, -20333; END IF;
    IF sql_code = -275 THEN RETURN NULL, -20025; END IF;
    RETURN NULL, -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND i_owner <> USER THEN
    RETURN NULL, -20025;
  END IF;
  INSERT INTO {vyr_xml_indexes} (index_id, index_name, owner, index_type, description)
    VALUES (0, LOWER(i_index_name), i_owner, i_index_type, i_description);
  LET new_id = DBINFO('sqlca.sqlerrd1');
  RETURN new_id, 0;
END FUNCTION;
