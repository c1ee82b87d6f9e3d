-- The type of a spatial column: geometry or geography, NULL for any other column.
CREATE FUNCTION {owner}.geometry_column_type (@owner NVARCHAR(128), @table NVARCHAR(128), @column NVARCHAR(128))
RETURNS VARCHAR(128)
AS
BEGIN
  DECLARE @type VARCHAR(128);
  SELECT @type = T.name FROM sys.columns C INNER JOIN sys.types T ON T.user_type_id = C.user_type_id WHERE C.object_id = OBJECT_ID(QUOTENAME(@owner) + N'.' + QUOTENAME(@table)) AND C.name = @column;
  IF @type IN ('geometry', 'geography')
    RETURN @type;
  RETURN NULL;
END
