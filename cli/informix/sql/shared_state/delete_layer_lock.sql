-- The calling session's layer locks of one layer and automatic flag: 0, or -48 when it
-- held none.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, layerIdVal INTEGER, autoLockVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE own INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  DELETE FROM {layer_locks} WHERE vyr_id = vyrIdVal AND layer_id = layerIdVal AND autolock = autoLockVal;
  IF DBINFO('sqlca.sqlerrd2') > 0 THEN
    RETURN 0;
  END IF;
  RETURN -48;
END FUNCTION;
