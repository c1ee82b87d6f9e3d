DECLARE
  l_table  text;
  l_reg_id integer;
  l_class  text;
  l_found  integer;
BEGIN
{{CLASS_LOOKUP}}
  SELECT count(*) INTO l_found
    FROM vyr.kwx_itemrelationships r JOIN vyr.kwx_items i ON i.uuid = r.destid
   WHERE i.physicalname = l_class
     AND r.type IN ('{D022DE33-45BD-424C-88BF-5B1B6B957BD3}', '{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}');
  IF l_found > 0 THEN
    RETURN 'TRUE';
  END IF;
  RETURN 'FALSE';
END;
