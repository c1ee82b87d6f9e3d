-- Only the connection's own user (or the admin) may drop its locks: the function runs
-- with the admin's rights, so the check cannot be left to the table's privileges.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(a_vyr_id) THEN
    RAISE EXCEPTION 'Not owner of connection %.', a_vyr_id USING ERRCODE = 'insufficient_privilege';
  END IF;
  DELETE FROM vyr.vyr_state_locks WHERE vyr_id = a_vyr_id AND lock_type = a_lock_type;
END;
