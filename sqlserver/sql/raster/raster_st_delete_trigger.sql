-- The delete trigger of an ST_Raster column: each deleted value goes through the type's
-- delete procedure, which removes its data from the column's tables.
CREATE TRIGGER {trigger} ON {table} FOR DELETE AS IF @@ROWCOUNT = 0 RETURN;
BEGIN
  DECLARE @imgCol {schema}.ST_Raster;
  DECLARE del_cursor CURSOR FOR SELECT {column} FROM deleted;
  OPEN del_cursor;
  FETCH NEXT FROM del_cursor INTO @imgCol;
  WHILE @@FETCH_STATUS = 0
  BEGIN
    IF @imgCol IS NOT NULL
    BEGIN
      EXEC {schema}.st_raster_triggerDelete @imgCol;
    END
    FETCH NEXT FROM del_cursor INTO @imgCol;
  END
  CLOSE del_cursor;
  DEALLOCATE del_cursor;
END
