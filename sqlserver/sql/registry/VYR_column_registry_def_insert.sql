CREATE PROCEDURE {owner}.VYR_column_registry_def_insert
  @dbNameVal NVARCHAR(32), @tabNameVal SYSNAME, @ownerVal NVARCHAR(32), @colNameVal NVARCHAR(32), @vyrTypeVal INTEGER,
  @colSizeVal INTEGER, @decDigitVal INTEGER, @descVal NVARCHAR(65), @objFlagsVal INTEGER, @objIdVal INTEGER
AS
  SET NOCOUNT ON;
  INSERT INTO {db}.{owner}.VYR_column_registry (database_name, table_name, owner, column_name, vyr_type, column_size,
      decimal_digits, description, object_flags, object_id)
    VALUES (@dbNameVal, @tabNameVal, @ownerVal, @colNameVal, @vyrTypeVal, @colSizeVal, @decDigitVal, @descVal,
      @objFlagsVal, @objIdVal)
