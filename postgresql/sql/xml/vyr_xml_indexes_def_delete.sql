BEGIN
  IF session_user <> '{{ADMIN}}' AND session_user <> i_owner THEN
    RAISE EXCEPTION 'Not owner of XML index %.', i_index_name;
  END IF;
  DELETE FROM {{XMLINDEXES}} WHERE owner = i_owner AND index_name = i_index_name;
  RETURN 0;
END;
