CREATE PROCEDURE {owner}.VYR_column_registry_def_update
  @dbNameVal NVARCHAR(32), @tabNameVal SYSNAME, @ownerVal NVARCHAR(32), @colNameVal NVARCHAR(32), @vyrTypeVal INTEGER,
  @colSizeVal INTEGER, @decDigitVal INTEGER, @descVal NVARCHAR(65), @objFlagsVal INTEGER, @objIdVal INTEGER
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_column_registry SET vyr_type = @vyrTypeVal, column_size = @colSizeVal,
      decimal_digits = @decDigitVal, description = @descVal, object_flags = @objFlagsVal, object_id = @objIdVal
    WHERE database_name = @dbNameVal AND table_name = @tabNameVal AND owner = @ownerVal AND column_name = @colNameVal
