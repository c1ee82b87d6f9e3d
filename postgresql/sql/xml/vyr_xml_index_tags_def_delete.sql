-- Tags belong to their index's owner (or the admin). Unused id slots hold -1.
DECLARE
  l_owner {{XMLINDEXES}}.owner%TYPE;
BEGIN
  SELECT owner INTO l_owner FROM {{XMLINDEXES}} WHERE index_id = indexIdVal;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE EXCEPTION 'Not owner of XML index %.', indexIdVal;
  END IF;
  DELETE FROM {{XMLTAGS}}
   WHERE index_id = indexIdVal AND tag_id IN (id1, id2, id3, id4, id5, id6, id7, id8);
  RETURN 0;
END;
