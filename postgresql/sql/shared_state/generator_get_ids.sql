-- Body of i<n>_get_ids(i_id_type, i_num_requested_ids, OUT sql_code, OUT o_base_id,
-- OUT o_num_obtained_ids) of the generator table {{TABLE}}. n > 0 hands out a returned
-- fragment whole when there is one, else the next n ids of the main row; n = 0 answers
-- the next free id; n < 0 moves the base back by -n and drops the fragments. Every
-- call locks the type's main row first, so takers of one type queue there. -37 when
-- the type has no main row.
DECLARE
  l_base  integer;
  l_fbase integer;
  l_num   integer;
BEGIN
  sql_code := -1;
  o_base_id := -1;
  o_num_obtained_ids := -1;
  IF i_num_requested_ids < 0 THEN
    LOCK TABLE {{TABLE}} IN EXCLUSIVE MODE;
  END IF;
  SELECT base_id INTO l_base FROM {{TABLE}} WHERE id_type = i_id_type AND num_ids = -1 FOR UPDATE;
  IF NOT FOUND THEN
    sql_code := -37;
    RETURN;
  END IF;
  IF i_num_requested_ids < 0 THEN
    UPDATE {{TABLE}} SET base_id = base_id + i_num_requested_ids WHERE id_type = i_id_type AND num_ids = -1;
    DELETE FROM {{TABLE}} WHERE id_type = i_id_type AND num_ids <> -1;
    sql_code := 0;
    RETURN;
  END IF;
  IF i_num_requested_ids = 0 THEN
    o_base_id := l_base;
    o_num_obtained_ids := 0;
    sql_code := 0;
    RETURN;
  END IF;
  SELECT base_id, num_ids INTO l_fbase, l_num FROM {{TABLE}}
   WHERE id_type = i_id_type AND num_ids > 0 ORDER BY num_ids DESC, base_id LIMIT 1;
  IF FOUND THEN
    DELETE FROM {{TABLE}} WHERE id_type = i_id_type AND num_ids = l_num AND base_id = l_fbase;
    o_base_id := l_fbase;
    o_num_obtained_ids := l_num;
  ELSE
    UPDATE {{TABLE}} SET base_id = base_id + i_num_requested_ids, last_id = l_base
     WHERE id_type = i_id_type AND num_ids = -1;
    o_base_id := l_base;
    o_num_obtained_ids := i_num_requested_ids;
  END IF;
  sql_code := 0;
END;
