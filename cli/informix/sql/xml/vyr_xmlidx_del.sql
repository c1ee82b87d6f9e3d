-- An XML index of an owner removed by that owner or the admin; none answers -20334.
CREATE FUNCTION {routine} (i_owner VARCHAR(32), i_index_name VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-239, -268, -275, -273, -274) SET sql_code
    IF sql_code = -239 OR sql_code = -268 THEN RETURN -20333; END IF;
    IF sql_code = -275 THEN RETURN -20025; END IF;
    RETURN -20337;
  END EXCEPTION;
  IF USER <> 'vyr' AND i_owner <> USER THEN
    RETURN -20025;
  END IF;
  DELETE FROM {vyr_xml_indexes} WHERE owner = i_owner AND index_name = LOWER(i_index_name);
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -20334; END IF;
  RETURN 0;
END FUNCTION;
