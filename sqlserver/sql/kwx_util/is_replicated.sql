-- Whether a class takes part in a replica: its item is the destination of a replica
-- relationship.
CREATE FUNCTION {owner}.is_replicated (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS VARCHAR(14)
AS
BEGIN
  DECLARE @qualified NVARCHAR(200), @base NVARCHAR(128);
  SELECT @base = table_name FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  SELECT @qualified = DB_NAME() + N'.' + @owner + N'.' + ISNULL(@base, @table);
  IF EXISTS (SELECT 1 FROM {owner}.KWX_Items I INNER JOIN {owner}.KWX_Itemrelationships R ON R.destid = I.UUID WHERE I.PhysicalName = @qualified AND R.type IN ('{D022DE33-45BD-424C-88BF-5B1B6B957BD3}', '{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}'))
    RETURN 'TRUE';
  RETURN 'FALSE';
END
