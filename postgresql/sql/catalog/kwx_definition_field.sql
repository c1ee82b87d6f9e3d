DECLARE
  l_table  text;
  l_reg_id integer;
  l_class  text;
  l_def    text;
  l_flag   text;
BEGIN
{{CLASS_LOOKUP}}
  SELECT i.definition INTO l_def FROM vyr.kwx_items i WHERE i.physicalname = l_class;
  IF NOT FOUND THEN
    RAISE NOTICE 'Class % not registered to the Kwexstore.', l_class;
    RETURN 'NOT REGISTERED';
  END IF;
  -- An element's text lies between its start tag and the first end tag; a missing
  -- element answers NULL.
{{ANSWER}}
END;
