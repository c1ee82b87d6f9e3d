-- Whether a class is versioned, as its data-model definition says.
CREATE FUNCTION {owner}.is_versioned (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS VARCHAR(14)
AS
BEGIN
  DECLARE @qualified NVARCHAR(200), @base NVARCHAR(128), @definition VARCHAR(max), @found INT, @start INT, @stop INT, @length INT, @answer VARCHAR(14);
  SELECT @base = table_name FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  SELECT @qualified = DB_NAME() + N'.' + @owner + N'.' + ISNULL(@base, @table);
  SELECT @found = 0;
  SELECT @found = 1, @definition = CAST(definition AS VARCHAR(max)) FROM {owner}.KWX_Items WHERE PhysicalName = @qualified;
  IF @found = 0
    RETURN 'NOT REGISTERED';
  SELECT @start = CHARINDEX('<Versioned>', @definition);
  SELECT @stop = CHARINDEX('</Versioned>', @definition);
  IF @start = 0 OR @stop <= @start
    RETURN 'FALSE';
  SELECT @start = @start + LEN('<Versioned>');
  SELECT @length = @stop - @start;
  IF @length > 5
    SELECT @length = 5;
  SELECT @answer = UPPER(SUBSTRING(@definition, @start, @length));
  RETURN @answer;
END
