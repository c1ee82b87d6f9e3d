-- Body of vyr_connection_id_held(i_vyr_id): a connection holds the id, by its process
-- row or by a draw not used yet. Internal: not executable by PUBLIC.
BEGIN
  RETURN EXISTS (SELECT 1 FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id)
      OR EXISTS (SELECT 1 FROM vyr.vyr_id_draws WHERE id_type = 12 AND id = i_vyr_id AND spid IS NOT NULL);
END;
