CREATE PROCEDURE {owner}.VYR_layer_def_change_table_name
  @tabNameVal SYSNAME, @layerIdVal INTEGER
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_layers SET table_name = @tabNameVal WHERE layer_id = @layerIdVal
