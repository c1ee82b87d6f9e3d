-- 1 when a live connection, the caller's own included, holds a lock of the registration
-- and one of the two is exclusive, else 0; the ended connections met on the way are
-- removed.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, registrationIdVal INTEGER, lockTypeVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  FOREACH SELECT vyr_id INTO holder FROM {table_locks}
      WHERE registration_id = registrationIdVal AND (lock_type = 'E' OR lockTypeVal = 'E')
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions
      WHERE sid = (SELECT spid FROM {process_information} WHERE vyr_id = holder);
    IF alive > 0 THEN
      RETURN 1;
    END IF;
    CALL {delete_pinfo} (holder);
  END FOREACH;
  RETURN 0;
END FUNCTION;
