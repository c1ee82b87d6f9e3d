CREATE PROCEDURE {owner}.VYR_sref_def_delete
  @sridVal INTEGER
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_spatial_references WHERE srid = @sridVal
