-- Unused ids of one type given back: the unused tail of the newest block (ending where
-- the open-ended row starts, nothing handed out past it) moves that row back; any other
-- range is kept as a returned range.
CREATE PROCEDURE {routine} (id_typeVal INTEGER, base_fidVal BIGINT, num_fidsVal BIGINT)
  DEFINE lastVal BIGINT;
  DEFINE nextVal BIGINT;
  SELECT last_id, base_id INTO lastVal, nextVal FROM {id_table} WHERE id_type = id_typeVal AND num_ids = -1;
  IF lastVal < base_fidVal AND base_fidVal + num_fidsVal = nextVal THEN
    UPDATE {id_table} SET base_id = base_fidVal WHERE id_type = id_typeVal AND num_ids = -1;
  ELSE
    INSERT INTO {id_table} (base_id, num_ids, id_type, last_id) VALUES (base_fidVal, num_fidsVal, id_typeVal, NULL);
  END IF;
END PROCEDURE;
