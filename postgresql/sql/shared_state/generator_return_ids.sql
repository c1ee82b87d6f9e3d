-- Body of i<n>_return_ids(i_id_type, i_base_id, i_num_ids) of the generator table
-- {{TABLE}}: ids given back. The tail of the block handed out last moves the base
-- back; anything else is kept as a fragment for the next taker. -37 when the type has
-- no main row.
DECLARE
  l_last integer;
BEGIN
  IF i_num_ids <= 0 THEN
    RETURN 0;
  END IF;
  LOCK TABLE {{TABLE}} IN EXCLUSIVE MODE;
  SELECT last_id INTO l_last FROM {{TABLE}} WHERE id_type = i_id_type AND num_ids = -1 FOR UPDATE;
  IF NOT FOUND THEN
    RETURN -37;
  END IF;
  IF l_last < i_base_id THEN
    UPDATE {{TABLE}} SET base_id = i_base_id WHERE id_type = i_id_type AND num_ids = -1;
  ELSE
    INSERT INTO {{TABLE}} (id_type, base_id, num_ids) VALUES (i_id_type, i_base_id, i_num_ids);
  END IF;
  RETURN 0;
END;
