CREATE PROCEDURE {owner}.VYR_geocol_def_delete
  @fTableCatalogVal NVARCHAR(32), @fTableSchemaVal NVARCHAR(32), @fTableNameVal SYSNAME,
  @fGeometryColumnVal NVARCHAR(32)
AS
  SET NOCOUNT ON;
  BEGIN
    BEGIN TRAN geocol_delete;
    DELETE FROM {db}.{owner}.VYR_geometry_columns WHERE f_table_catalog = @fTableCatalogVal
      AND f_table_schema = @fTableSchemaVal AND f_table_name = @fTableNameVal
      AND f_geometry_column = @fGeometryColumnVal;
    COMMIT TRAN geocol_delete;
  END
