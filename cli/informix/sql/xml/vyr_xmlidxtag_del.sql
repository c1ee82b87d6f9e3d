-- The tags of an index whose ids the comma-separated list names, removed by the index's
-- owner or the admin; the list is read as a collection of integers, never as SQL, and a
-- list that matches nothing answers -20334.
CREATE FUNCTION {routine} (i_index_id INTEGER, i_tag_id_list LVARCHAR)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE tag_ids LIST(INTEGER NOT NULL);
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN -20333; END IF;
    IF sql_code = -275 THEN RETURN -20025; END IF;
    RETURN -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {vyr_xml_indexes} WHERE index_id = i_index_id AND owner = USER) THEN
    RETURN -20025;
  END IF;
  LET tag_ids = ('LIST { ' || i_tag_id_list || ' } ')::LIST(INTEGER NOT NULL);
  DELETE FROM {vyr_xml_index_tags}
    WHERE index_id = i_index_id AND tag_id IN (SELECT * FROM TABLE(tag_ids));
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -20334; END IF;
  RETURN 0;
END FUNCTION;
