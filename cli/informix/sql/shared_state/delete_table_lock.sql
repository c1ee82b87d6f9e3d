-- The calling session's lock of a registration: 0, or -48 when it held none.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, registrationIdVal INTEGER)
  RETURNING INTEGER;
  DEFINE own INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  DELETE FROM {table_locks} WHERE vyr_id = vyrIdVal AND registration_id = registrationIdVal;
  IF DBINFO('sqlca.sqlerrd2') > 0 THEN
    RETURN 0;
  END IF;
  RETURN -48;
END FUNCTION;
