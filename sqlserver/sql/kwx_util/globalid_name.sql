-- The global-id column of a class when its definition says it has one; FALSE when the
-- definition does not say, NOT REGISTERED without an item.
CREATE FUNCTION {owner}.globalid_name (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS NVARCHAR(128)
AS
BEGIN
  DECLARE @qualified NVARCHAR(200), @base NVARCHAR(128), @definition VARCHAR(max), @found INT, @start INT, @stop INT, @name NVARCHAR(128);
  SELECT @base = table_name FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  SELECT @qualified = DB_NAME() + N'.' + @owner + N'.' + ISNULL(@base, @table);
  SELECT @found = 0;
  SELECT @found = 1, @definition = CAST(definition AS VARCHAR(max)) FROM {owner}.KWX_Items WHERE PhysicalName = @qualified;
  IF @found = 0
    RETURN N'NOT REGISTERED';
  SELECT @start = CHARINDEX('<HasGlobalID>', @definition);
  SELECT @stop = CHARINDEX('</HasGlobalID>', @definition);
  IF @start = 0 OR @stop <= @start
    RETURN N'FALSE';
  SELECT @start = @start + LEN('<HasGlobalID>');
  IF SUBSTRING(@definition, @start, @stop - @start) <> 'TRUE'
    RETURN NULL;
  SELECT @start = CHARINDEX('<GlobalIDFieldName>', @definition);
  SELECT @stop = CHARINDEX('</GlobalIDFieldName>', @definition);
  IF @start = 0 OR @stop <= @start
    RETURN NULL;
  SELECT @start = @start + LEN('<GlobalIDFieldName>');
  SELECT @name = SUBSTRING(@definition, @start, @stop - @start);
  RETURN @name;
END
