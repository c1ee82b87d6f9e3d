-- The calling session's layer lock of one layer and automatic flag replaced by the new
-- one: -48 when it holds none, -49 (the old lock kept) when a live connection holds a
-- conflicting lock, else 0. The check leaves out the lock being replaced; the lock table
-- is held for the check and the write.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, layerIdVal INTEGER, autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1),
    minxVal INTEGER, minyVal INTEGER, maxxVal INTEGER, maxyVal INTEGER)
  RETURNING INTEGER;
  DEFINE own INTEGER;
  DEFINE held INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  DEFINE conflict INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  LOCK TABLE {layer_locks} IN EXCLUSIVE MODE;
  SELECT COUNT(*) INTO held FROM {layer_locks}
    WHERE vyr_id = vyrIdVal AND layer_id = layerIdVal AND autolock = autoLockVal;
  IF held = 0 THEN
    RETURN -48;
  END IF;
  LET conflict = 0;
  FOREACH SELECT vyr_id INTO holder FROM {layer_locks}
      WHERE layer_id = layerIdVal
        AND vyr_id <> vyrIdVal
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
  DELETE FROM {layer_locks} WHERE vyr_id = vyrIdVal AND layer_id = layerIdVal AND autolock = autoLockVal;
  INSERT INTO {layer_locks} (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy)
    VALUES (vyrIdVal, layerIdVal, autoLockVal, lockTypeVal, minxVal, minyVal, maxxVal, maxyVal);
  RETURN 0;
END FUNCTION;
