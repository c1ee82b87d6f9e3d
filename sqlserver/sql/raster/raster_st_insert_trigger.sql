-- The instead-of-insert trigger of an ST_Raster column: each new value is stored through
-- the type's insert procedure (which gives the value its raster id in the column's
-- tables) and its row inserted with the value it returns; rows without a value go in as
-- they are. {reinsert} is the INSERT ... SELECT of the table's columns from inserted.
CREATE TRIGGER {trigger} ON {table} INSTEAD OF INSERT AS IF @@ROWCOUNT = 0 RETURN;
BEGIN
  DECLARE @imgCol {schema}.ST_Raster;
  DECLARE @raster_id INTEGER;
  DECLARE inst_cursor CURSOR FOR SELECT {column} FROM inserted;
  OPEN inst_cursor;
  FETCH NEXT FROM inst_cursor INTO @imgCol;
  WHILE @@FETCH_STATUS = 0
  BEGIN
    IF @imgCol IS NOT NULL
    BEGIN
      SET @raster_id = @imgCol.raster_id;
      EXEC {schema}.st_raster_triggerInsert @imgCol OUTPUT, {id};
      {reinsert} WHERE {raster_column}.raster_id = @raster_id;
    END
    FETCH NEXT FROM inst_cursor INTO @imgCol;
  END
  SET @imgCol = NULL;
  {reinsert} WHERE {raster_column} IS NULL;
  CLOSE inst_cursor;
  DEALLOCATE inst_cursor;
END
