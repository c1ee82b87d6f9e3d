DECLARE
  l_table  text;
  l_reg_id integer;
  l_class  text;
  l_code   integer;
  l_id     integer;
BEGIN
{{CLASS_LOOKUP}}
  IF l_reg_id IS NULL THEN
    RAISE NOTICE 'Class % not registered to the Kwexstore.', LOWER(i_owner || '.' || i_table_name);
    RETURN -220;
  END IF;
  -- The per-table id generator i<registration id>_get_ids in the owner's schema.
  EXECUTE 'SELECT sql_code, o_base_id FROM ' || quote_ident(LOWER(i_owner)) || '.i' ||
          CAST(l_reg_id AS VARCHAR(10)) || '_get_ids(2,1)' INTO l_code, l_id;
  IF l_code <> 0 THEN
    RAISE NOTICE 'Fail to get next row id with %.', l_code;
    RETURN l_code;
  END IF;
  RETURN l_id;
END;
