-- Body of VYR_pinfo_is_alive(i_vyr_id): true while the backend that registered the
-- connection still runs. A process id alone is not enough, the system reuses them:
-- the backend must also have started no later than the row was written (both in UTC).
-- Where the start of another role's backend cannot be read, the process id decides.
DECLARE
  l_spid  vyr.vyr_process_information.spid%TYPE;
  l_start vyr.vyr_process_information.start_time%TYPE;
BEGIN
  SELECT spid, start_time INTO l_spid, l_start FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  -- The backend list is cached per transaction; a long transaction must see deaths.
  PERFORM pg_catalog.pg_stat_clear_snapshot();
  RETURN EXISTS (
    SELECT 1 FROM pg_catalog.pg_stat_get_backend_idset() AS s(backendid)
     WHERE pg_catalog.pg_stat_get_backend_pid(s.backendid) = l_spid
       AND (pg_catalog.pg_stat_get_backend_start(s.backendid) IS NULL
            OR pg_catalog.pg_stat_get_backend_start(s.backendid) AT TIME ZONE 'UTC' <= l_start));
END;
