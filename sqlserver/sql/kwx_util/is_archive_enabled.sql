-- Whether archiving is on for a registered table.
CREATE FUNCTION {owner}.is_archive_enabled (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS NVARCHAR(128)
AS
BEGIN
  DECLARE @flags INT;
  SELECT @flags = object_flags FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND table_name = @table;
  IF @flags IS NULL
    RETURN N'NOT REGISTERED';
  IF (@flags & 262144) = 262144
    RETURN N'TRUE';
  RETURN N'FALSE';
END
