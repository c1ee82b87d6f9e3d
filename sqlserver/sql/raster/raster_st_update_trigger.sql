-- The update trigger of an ST_Raster column: a value marked by a negative type only has
-- its mark cleared; otherwise each changed value goes through the type's update procedure
-- with the value it replaces, and the row gets the value that procedure returns.
CREATE TRIGGER {trigger} ON {table} FOR UPDATE AS IF @@ROWCOUNT = 0 RETURN;
BEGIN
  IF UPDATE({column})
  BEGIN
    DECLARE @imgCol {schema}.ST_Raster;
    SELECT TOP 1 @imgCol = {column} FROM inserted;
    IF @@ROWCOUNT = 0 RETURN;
    IF @imgCol.type < 0
    BEGIN
      UPDATE {table} SET {raster_column}.type = 0 WHERE {raster_column}.type < 0;
      RETURN;
    END
    DECLARE @oldImgCol {schema}.ST_Raster;
    IF @imgCol.raster_id = 0 AND @imgCol.type = 0
    BEGIN
      DECLARE upd_cursor CURSOR FOR SELECT {column} FROM deleted;
      OPEN upd_cursor;
      FETCH NEXT FROM upd_cursor INTO @oldImgCol;
      WHILE @@FETCH_STATUS = 0
      BEGIN
        EXEC {schema}.st_raster_triggerUpdate @imgCol OUTPUT, @oldImgCol, {id};
        IF @imgCol IS NOT NULL
          UPDATE {table} SET {raster_column} = @imgCol WHERE {raster_column}.raster_id = 0;
        FETCH NEXT FROM upd_cursor INTO @oldImgCol;
      END
    END
    ELSE
    BEGIN
      DECLARE @raster_id INTEGER;
      DECLARE upd_cursor CURSOR FOR SELECT i.{column}, d.{column} FROM inserted i INNER JOIN deleted d ON i.{column}.raster_id = d.{column}.raster_id;
      OPEN upd_cursor;
      FETCH NEXT FROM upd_cursor INTO @imgCol, @oldImgCol;
      WHILE @@FETCH_STATUS = 0
      BEGIN
        SET @raster_id = @oldImgCol.raster_id;
        EXEC {schema}.st_raster_triggerUpdate @imgCol OUTPUT, @oldImgCol, {id};
        IF @imgCol IS NOT NULL
          UPDATE {table} SET {raster_column} = @imgCol WHERE {raster_column}.raster_id = @raster_id;
        FETCH NEXT FROM upd_cursor INTO @imgCol, @oldImgCol;
      END
    END
    CLOSE upd_cursor;
    DEALLOCATE upd_cursor;
  END
END
