-- The checks of the raster ids a statement brought into a binary raster column, run by
-- its insert and update triggers: every id must be a raster of the column's raster table
-- and may be held by one row only. All rows are checked at once; a failure rolls the
-- statement back.
DECLARE @missing INT, @doubled INT;
SELECT @missing = COUNT(*) FROM inserted i WHERE i.{column} IS NOT NULL
  AND i.{column} NOT IN (SELECT r.raster_id FROM {raster_table} r);
IF @missing > 0
BEGIN
  RAISERROR ('Integrity error ...', 16, -1);
  ROLLBACK TRANSACTION;
  RETURN;
END;
SELECT @doubled = COUNT(*) FROM (SELECT t.{column} AS raster_id FROM {table} t
  WHERE t.{column} IN (SELECT i.{column} FROM inserted i) GROUP BY t.{column} HAVING COUNT(*) > 1) dup;
IF @doubled > 0
BEGIN
  RAISERROR ('Duplicate key in Raster column.', 16, -1);
  ROLLBACK TRANSACTION;
  RETURN;
END;
