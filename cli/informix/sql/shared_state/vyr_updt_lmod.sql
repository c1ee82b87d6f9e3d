-- A change counter of the kwx tables counted up by one; a table without a row starts at 0.
CREATE PROCEDURE {routine} (tableNameVal VARCHAR(32))
  UPDATE kwx_tables_last_modified SET last_modified_count = last_modified_count + 1
    WHERE table_name = tableNameVal;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN
    INSERT INTO kwx_tables_last_modified VALUES (tableNameVal, 0);
  END IF;
END PROCEDURE;
