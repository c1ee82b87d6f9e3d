-- The archive view of a registered, unversioned table with archiving on; NULL otherwise.
CREATE FUNCTION {owner}.archive_view_name (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS NVARCHAR(128)
AS
BEGIN
  DECLARE @view NVARCHAR(128), @flags INT;
  SELECT @view = imv_view_name, @flags = object_flags FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND table_name = @table;
  IF (@flags & 8) = 8
    RETURN NULL;
  IF (@flags & 262144) = 262144
    RETURN @view;
  RETURN NULL;
END
