-- The row-id column of a class as its data-model definition names it; NULL when the
-- class has no item or names none.
CREATE FUNCTION {owner}.rowid_name (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS NVARCHAR(128)
AS
BEGIN
  DECLARE @qualified NVARCHAR(200), @base NVARCHAR(128), @definition VARCHAR(max), @start INT, @stop INT, @name NVARCHAR(128);
  SELECT @base = table_name FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  SELECT @qualified = DB_NAME() + N'.' + @owner + N'.' + ISNULL(@base, @table);
  SELECT @definition = CAST(definition AS VARCHAR(max)) FROM {owner}.KWX_Items WHERE PhysicalName = @qualified;
  IF @definition IS NULL
    RETURN NULL;
  SELECT @start = CHARINDEX('<OIDFieldName>', @definition);
  SELECT @stop = CHARINDEX('</OIDFieldName>', @definition);
  IF @start = 0 OR @stop <= @start
    RETURN NULL;
  SELECT @start = @start + LEN('<OIDFieldName>');
  SELECT @name = SUBSTRING(@definition, @start, @stop - @start);
  RETURN @name;
END
