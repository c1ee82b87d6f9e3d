-- A registration and its column rows, removed by its owner or the admin; one without
-- columns removes the registry row alone.
CREATE PROCEDURE {routine} (old_reg_id INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {table_registry} WHERE registration_id = old_reg_id AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  BEGIN
    ON EXCEPTION IN (-274) SET sql_code
      RETURN -20025;
    END EXCEPTION;
    DELETE FROM {column_registry}
      WHERE database_name = (SELECT database_name FROM {table_registry} WHERE registration_id = old_reg_id)
        AND owner = (SELECT owner FROM {table_registry} WHERE registration_id = old_reg_id)
        AND table_name = (SELECT table_name FROM {table_registry} WHERE registration_id = old_reg_id);
  END;
  BEGIN
    ON EXCEPTION IN (-266, -274) SET sql_code
      IF sql_code = -266 THEN RETURN -20220; END IF;
      RETURN -20025;
    END EXCEPTION;
    DELETE FROM {table_registry} WHERE registration_id = old_reg_id;
  END;
  RETURN 0;
END PROCEDURE;
