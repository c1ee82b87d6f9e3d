-- A layer lock of the calling session's own connection: 0, or -49 when a live connection
-- holds a conflicting lock. The lock table is held for the check and the write, so two
-- requests cannot both pass; a user's lock replaces the same connection's lock of the
-- same kind only once it is granted, so a refusal keeps it. An automatic lock never
-- replaces one: the connection's own automatic locks count against it.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, layerIdVal INTEGER, autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1),
    minxVal INTEGER, minyVal INTEGER, maxxVal INTEGER, maxyVal INTEGER)
  RETURNING INTEGER;
  DEFINE own INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  DEFINE conflict INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  LOCK TABLE {layer_locks} IN EXCLUSIVE MODE;
  LET conflict = 0;
  FOREACH SELECT vyr_id INTO holder FROM {layer_locks}
      WHERE layer_id = layerIdVal
        AND (vyr_id <> vyrIdVal OR (autolock = autoLockVal AND autoLockVal = 'Y'))
        AND (lock_type = 'E' OR lockTypeVal = 'E')
        AND (minx IS NULL OR minxVal IS NULL
          OR (maxx >= minxVal AND maxy >= minyVal AND maxxVal >= minx AND maxyVal >= miny))
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions
      WHERE sid = (SELECT spid FROM {process_information} WHERE vyr_id = holder);
    IF alive > 0 THEN
      LET conflict = 1;
    ELSE
      CALL {delete_pinfo} (holder);
    END IF;
  END FOREACH;
  IF conflict = 1 THEN
    RETURN -49;
  END IF;
  IF autoLockVal <> 'Y' THEN
    DELETE FROM {layer_locks} WHERE vyr_id = vyrIdVal AND layer_id = layerIdVal AND autolock = autoLockVal;
  END IF;
  INSERT INTO {layer_locks} (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy)
    VALUES (vyrIdVal, layerIdVal, autoLockVal, lockTypeVal, minxVal, minyVal, maxxVal, maxyVal);
  RETURN 0;
END FUNCTION;
