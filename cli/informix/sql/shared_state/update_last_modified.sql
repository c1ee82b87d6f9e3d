-- A system table's change stamp: the time given, or one second past the recorded stamp
-- when that is not earlier, so that a table's stamps strictly increase; one update
-- decides it against the row as it stands. A table without a row gets one. The stamp
-- recorded is the answer.
CREATE FUNCTION {routine} (tableNameVal VARCHAR(32), newTimeVal DATETIME YEAR TO SECOND)
  RETURNING DATETIME YEAR TO SECOND;
  DEFINE stamp DATETIME YEAR TO SECOND;
  UPDATE {tables_modified}
    SET time_last_modified = CASE WHEN time_last_modified >= newTimeVal
        THEN time_last_modified + 1 UNITS SECOND ELSE newTimeVal END
    WHERE table_name = tableNameVal;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN
    INSERT INTO {tables_modified} (table_name, time_last_modified) VALUES (tableNameVal, newTimeVal);
  END IF;
  SELECT time_last_modified INTO stamp FROM {tables_modified} WHERE table_name = tableNameVal;
  RETURN stamp;
END FUNCTION;
