-- A NULL version id, or one not above 0, is the layer's row of no version.
CREATE PROCEDURE {owner}.VYR_layer_stats_def_delete
  @layerIdVal INTEGER, @versionIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    BEGIN TRAN layer_stats_delete;
    IF @versionIdVal IS NULL OR @versionIdVal <= 0
      DELETE FROM {db}.{owner}.VYR_layer_stats WHERE layer_id = @layerIdVal AND version_id IS NULL
    ELSE
      DELETE FROM {db}.{owner}.VYR_layer_stats WHERE layer_id = @layerIdVal AND version_id = @versionIdVal;
    COMMIT TRAN layer_stats_delete;
  END
