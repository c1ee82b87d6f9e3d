-- The calling session's lock of an object, type, application and automatic flag: 0, or
-- -48 when it held none.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, objectIdVal INTEGER, objectTypeVal INTEGER, applicationIdVal INTEGER,
    autoLockVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE own INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  DELETE FROM {object_locks}
    WHERE vyr_id = vyrIdVal AND object_id = objectIdVal AND object_type = objectTypeVal
      AND application_id = applicationIdVal AND autolock = autoLockVal;
  IF DBINFO('sqlca.sqlerrd2') > 0 THEN
    RETURN 0;
  END IF;
  RETURN -48;
END FUNCTION;
