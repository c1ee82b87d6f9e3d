-- A registered table renamed in its column rows, its metadata and its registry row, by
-- its owner or the admin.
CREATE PROCEDURE {routine} (new_table_name VARCHAR(128), wanted_reg_id INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {table_registry}
      WHERE registration_id = wanted_reg_id AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  BEGIN
    ON EXCEPTION IN (-273) SET sql_code
      RETURN -20025;
    END EXCEPTION;
    UPDATE {column_registry} SET table_name = new_table_name
      WHERE database_name = (SELECT database_name FROM {table_registry} WHERE registration_id = wanted_reg_id)
        AND owner = (SELECT owner FROM {table_registry} WHERE registration_id = wanted_reg_id)
        AND table_name = (SELECT table_name FROM {table_registry} WHERE registration_id = wanted_reg_id);
  END;
  BEGIN
    ON EXCEPTION IN (-273) SET sql_code
      RETURN -20025;
    END EXCEPTION;
    UPDATE {metadata} SET object_name = new_table_name
      WHERE object_type = 1
        AND object_database = (SELECT database_name FROM {table_registry} WHERE registration_id = wanted_reg_id)
        AND object_owner = (SELECT owner FROM {table_registry} WHERE registration_id = wanted_reg_id)
        AND object_name = (SELECT table_name FROM {table_registry} WHERE registration_id = wanted_reg_id);
  END;
  BEGIN
    ON EXCEPTION IN (-266, -273) SET sql_code
      IF sql_code = -266 THEN RETURN -20220; END IF;
      RETURN -20025;
    END EXCEPTION;
    UPDATE {table_registry} SET table_name = new_table_name WHERE registration_id = wanted_reg_id;
  END;
  RETURN 0;
END PROCEDURE;
