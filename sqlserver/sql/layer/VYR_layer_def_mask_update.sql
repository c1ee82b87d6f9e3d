CREATE PROCEDURE {owner}.VYR_layer_def_mask_update
  @maskVal INTEGER, @layeridVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    BEGIN TRAN layer_mask_update;
    UPDATE {db}.{owner}.VYR_layers SET layer_mask = @maskVal WHERE layer_id = @layeridVal;
    COMMIT TRAN layer_mask_update;
  END
