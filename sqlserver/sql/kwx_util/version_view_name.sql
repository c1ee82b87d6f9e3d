-- The multiversioned view of a registered table; NULL when it has none.
CREATE FUNCTION {owner}.version_view_name (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS NVARCHAR(128)
AS
BEGIN
  DECLARE @view NVARCHAR(128), @flags INT;
  SELECT @view = imv_view_name, @flags = object_flags FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND table_name = @table;
  IF (@flags & 8) = 8
    RETURN @view;
  RETURN NULL;
END
