-- Body of vyr_lock_holders_conflict(i_holders): 1 when one of the connections holding a
-- conflicting lock is alive, else 0. Holders whose backend is gone are cleaned up on
-- the way (as far as the caller may) and never count.
DECLARE
  l_id integer;
  l_conflict integer := 0;
BEGIN
  FOREACH l_id IN ARRAY coalesce(i_holders, '{}') LOOP
    IF vyr.VYR_pinfo_is_alive(l_id) THEN
      l_conflict := 1;
    ELSE
      PERFORM vyr.VYR_pinfo_def_delete(l_id);
    END IF;
  END LOOP;
  RETURN l_conflict;
END;
