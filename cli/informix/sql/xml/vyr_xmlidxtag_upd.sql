-- A tag's alias, description and exclusion, changed by the index's owner or the admin;
-- no such tag answers -20334.
CREATE FUNCTION {routine} (i_index_id INTEGER, i_tag_name VARCHAR(255), i_tag_alias INTEGER, i_description VARCHAR(64),
    i_is_excluded INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN -20333; END IF;
    IF sql_code = -275 THEN RETURN -20025; END IF;
    RETURN -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {vyr_xml_indexes} WHERE index_id = i_index_id AND owner = USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {vyr_xml_index_tags} SET tag_alias = i_tag_alias, description = i_description, is_excluded = i_is_excluded
    WHERE index_id = i_index_id AND tag_name = i_tag_name;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -20334; END IF;
  RETURN 0;
END FUNCTION;
