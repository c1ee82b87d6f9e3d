-- The insert trigger of a binary raster column: the new raster ids checked
-- ({value_checks}, the text of raster_value_checks).
CREATE TRIGGER {trigger} ON {table} FOR INSERT AS
BEGIN
  DECLARE @rowc INT;
  SELECT @rowc = @@ROWCOUNT;
  IF @rowc = 0 RETURN;
  SET NOCOUNT ON;
  {value_checks}
END
