-- A column renamed in the column registry, for the caller's own table (or any for the
-- admin); every failure is answered with its code.
CREATE FUNCTION {routine} (i_database_name VARCHAR(32), i_owner VARCHAR(32), i_table_name VARCHAR(128),
    i_column_name VARCHAR(32), i_new_column_name VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION SET sql_code
    IF sql_code = -273 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  IF USER <> 'vyr' AND i_owner <> USER THEN
    RETURN -20025;
  END IF;
  UPDATE {column_registry} SET column_name = i_new_column_name
    WHERE database_name = i_database_name AND owner = i_owner AND table_name = i_table_name
      AND column_name = i_column_name;
  RETURN 0;
END FUNCTION;
