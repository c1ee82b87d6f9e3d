-- The geometry and geography columns of a table.
CREATE PROCEDURE {owner}.geometry_columns
  @owner NVARCHAR(128), @table NVARCHAR(128)
AS
  SET NOCOUNT ON;
  SELECT C.name AS column_name FROM sys.columns C INNER JOIN sys.types T ON T.user_type_id = C.user_type_id WHERE C.object_id = OBJECT_ID(QUOTENAME(@owner) + N'.' + QUOTENAME(@table)) AND T.name IN ('geometry', 'geography')
