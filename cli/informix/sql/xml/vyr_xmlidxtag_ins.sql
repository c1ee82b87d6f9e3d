-- A tag of an XML index, written by the index's owner or the admin: the SERIAL id the
-- DBMS gave it and 0, or NULL and the code.
CREATE FUNCTION {routine} (i_index_id INTEGER, i_tag_name VARCHAR(255), i_data_type INTEGER, i_tag_alias INTEGER,
    i_description VARCHAR(64), i_is_excluded INTEGER)
  RETURNING INTEGER, INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE new_id INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN NULL, -20333; END IF;
    IF sql_code = -275 THEN RETURN NULL, -20025; END IF;
    RETURN NULL, -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {vyr_xml_indexes} WHERE index_id = i_index_id AND owner = USER) THEN
    RETURN NULL, -20025;
  END IF;
  INSERT INTO {vyr_xml_index_tags} (index_id, tag_id, tag_name, data_type, tag_alias, description, is_excluded)
    VALUES (i_index_id, 0, i_tag_name, i_data_type, i_tag_alias, i_description, i_is_excluded);
  LET new_id = DBINFO('sqlca.sqlerrd1');
  RETURN new_id, 0;
END FUNCTION;
