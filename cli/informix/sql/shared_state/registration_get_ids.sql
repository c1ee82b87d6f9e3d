-- The ids of one type of a registered table handed out from its id table: a count above
-- 0 takes the largest range given back (a returned range wins over the open-ended row),
-- one id of it when one is asked for, else all of it; 0 reads the next id without taking
-- it; a count below 0 gives the newest ids back to the open-ended row only while none
-- was handed out past them, else keeps them as a returned range, so that no id goes out
-- twice.
CREATE FUNCTION {routine} (id_typeVal INTEGER, num_requested_fidsVal BIGINT)
  RETURNING BIGINT, BIGINT;
  DEFINE base_fidVal BIGINT;
  DEFINE rowidVal INTEGER;
  DEFINE num_obtained_fidsVal BIGINT;
  DEFINE lastVal BIGINT;
  LET base_fidVal = 0;
  LET rowidVal = 0;
  LET num_obtained_fidsVal = 0;
  IF num_requested_fidsVal < 0 THEN
    SELECT base_id, last_id INTO base_fidVal, lastVal FROM {id_table} WHERE id_type = id_typeVal AND num_ids = -1;
    IF base_fidVal + num_requested_fidsVal >= lastVal THEN
      UPDATE {id_table} SET base_id = base_id + num_requested_fidsVal WHERE id_type = id_typeVal AND num_ids = -1;
    ELSE
      INSERT INTO {id_table} (id_type, base_id, num_ids, last_id)
        VALUES (id_typeVal, base_fidVal + num_requested_fidsVal, - num_requested_fidsVal, NULL);
    END IF;
    RETURN 0, 0;
  END IF;
  IF num_requested_fidsVal = 0 THEN
    SELECT base_id INTO base_fidVal FROM {id_table} WHERE id_type = id_typeVal AND num_ids = -1;
    RETURN base_fidVal, 0;
  END IF;
  SELECT base_id, num_ids, rowid INTO base_fidVal, num_obtained_fidsVal, rowidVal FROM {id_table}
    WHERE id_type = id_typeVal
      AND num_ids >= ALL (SELECT num_ids FROM {id_table} WHERE id_type = id_typeVal)
      AND base_id >= ALL (SELECT base_id FROM {id_table} WHERE id_type = id_typeVal
        AND num_ids >= ALL (SELECT num_ids FROM {id_table} WHERE id_type = id_typeVal));
  IF num_obtained_fidsVal = -1 THEN
    UPDATE {id_table} SET base_id = base_id + num_requested_fidsVal, last_id = base_fidVal WHERE rowid = rowidVal;
    RETURN base_fidVal, num_requested_fidsVal;
  END IF;
  IF num_requested_fidsVal = 1 AND num_obtained_fidsVal > 1 THEN
    UPDATE {id_table} SET base_id = base_id + 1, num_ids = num_ids - 1 WHERE rowid = rowidVal;
    RETURN base_fidVal, 1;
  END IF;
  DELETE FROM {id_table} WHERE rowid = rowidVal;
  RETURN base_fidVal, num_obtained_fidsVal;
END FUNCTION;
