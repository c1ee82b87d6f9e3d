-- The delete and update trigger of a binary raster column. New raster ids are checked as
-- the insert trigger checks them (not on a history table, where {check_values} is 0).
-- A raster is marked unreferenced (raster_flags = raster_id) only when its id left a row
-- and no row of the table holds it any more, whatever the number of rows changed.
CREATE TRIGGER {trigger} ON {table} FOR DELETE, UPDATE AS
BEGIN
  DECLARE @rowc INT;
  SELECT @rowc = @@ROWCOUNT;
  IF @rowc = 0 RETURN;
  SET NOCOUNT ON;
  DECLARE @inserted INT, @missing INT, @doubled INT;
  SELECT @inserted = COUNT(*) FROM inserted;
  IF @inserted > 0 AND NOT UPDATE({column}) RETURN;
  IF {check_values} = 1
  BEGIN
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
  END;
  UPDATE r SET r.raster_flags = r.raster_id FROM {raster_table} r
    WHERE r.raster_id IN (SELECT d.{column} FROM deleted d WHERE d.{column} IS NOT NULL)
      AND r.raster_id NOT IN (SELECT t.{column} FROM {table} t WHERE t.{column} IS NOT NULL);
END
