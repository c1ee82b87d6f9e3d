-- A column row of the column registry, for the caller's own table (or any for the admin).
CREATE PROCEDURE {routine} (database_nameVAR VARCHAR(32), table_nameVAR VARCHAR(128), ownerVAR VARCHAR(32),
    column_nameVAR VARCHAR(32), vyrtype INTEGER, colsize INTEGER, decdigits INTEGER, descriptionVAR VARCHAR(65),
    objflags INTEGER, objid INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-100, -275) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND ownerVAR <> USER THEN
    RETURN -20025;
  END IF;
  INSERT INTO {column_registry} (database_name, table_name, owner, column_name, vyr_type, column_size,
      decimal_digits, description, object_flags, object_id)
    VALUES (database_nameVAR, table_nameVAR, ownerVAR, column_nameVAR, vyrtype, colsize, decdigits, descriptionVAR,
      objflags, objid);
  RETURN 0;
END PROCEDURE;
