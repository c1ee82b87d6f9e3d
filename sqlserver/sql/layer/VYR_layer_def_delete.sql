CREATE PROCEDURE {owner}.VYR_layer_def_delete
  @layer_idVal INTEGER
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_layers WHERE layer_id = @layer_idVal
