-- An instance's stamp, written with the owner's rights: PUBLIC only reads the instances
-- table. Committed on its own with the row held, so that every write moves the stamp,
-- by a second at least; a stamp left empty takes the time passed.
CREATE OR REPLACE PROCEDURE {owner}.set_instance_last_modified (passed_schema_name IN NVARCHAR2, passed_time_last_modified IN DATE) AUTHID DEFINER IS
  PRAGMA AUTONOMOUS_TRANSACTION;
  CURSOR check_tlm_cursor (check_schema_name IN NVARCHAR2) IS SELECT time_last_modified FROM {owner}.instances WHERE instance_name = check_schema_name FOR UPDATE;
  found_time_last_modified DATE;
  new_time_last_modified DATE;
  a_second NUMBER := 1/(24 * 60 * 60);
BEGIN
  OPEN check_tlm_cursor (passed_schema_name);
  FETCH check_tlm_cursor INTO found_time_last_modified;
  CLOSE check_tlm_cursor;
  IF found_time_last_modified IS NULL OR passed_time_last_modified > found_time_last_modified THEN new_time_last_modified := passed_time_last_modified;
  ELSE new_time_last_modified := found_time_last_modified + a_second;
  END IF;
  UPDATE {owner}.instances SET time_last_modified = new_time_last_modified WHERE instance_name = passed_schema_name;
  COMMIT;
EXCEPTION
  WHEN OTHERS THEN ROLLBACK; RAISE;
END;
