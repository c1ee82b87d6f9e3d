-- The delete and update trigger of a binary raster column. New raster ids are checked as
-- the insert trigger checks them ({value_checks}; empty on a history table). A raster is
-- marked unreferenced (raster_flags = raster_id) only when its id left a row and no row
-- of the table holds it any more, whatever the number of rows changed.
CREATE TRIGGER {trigger} ON {table} FOR DELETE, UPDATE AS
BEGIN
  DECLARE @rowc INT;
  SELECT @rowc = @@ROWCOUNT;
  IF @rowc = 0 RETURN;
  SET NOCOUNT ON;
  DECLARE @inserted INT;
  SELECT @inserted = COUNT(*) FROM inserted;
  IF @inserted > 0 AND NOT UPDATE({column}) RETURN;
  {value_checks}
  UPDATE r SET r.raster_flags = r.raster_id FROM {raster_table} r
    WHERE r.raster_id IN (SELECT d.{column} FROM deleted d WHERE d.{column} IS NOT NULL)
      AND r.raster_id NOT IN (SELECT t.{column} FROM {table} t WHERE t.{column} IS NOT NULL);
END
