-- Whether a table is a simple class: TRUE, FALSE, or NOT REGISTERED when neither the
-- data model nor the registry knows it. A class in a controller, with editor tracking
-- or with a class extension is not simple.
CREATE FUNCTION {owner}.is_simple (@owner NVARCHAR(128), @table NVARCHAR(128))
RETURNS VARCHAR(14)
AS
BEGIN
  DECLARE @qualified NVARCHAR(200), @base NVARCHAR(128), @registered INT, @definition VARCHAR(max), @subtype INT, @item_type UNIQUEIDENTIFIER, @item_id UNIQUEIDENTIFIER, @found INT, @start INT, @stop INT;
  SELECT @base = table_name FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  SELECT @qualified = DB_NAME() + N'.' + @owner + N'.' + ISNULL(@base, @table);
  SELECT @registered = COUNT(*) FROM {owner}.VYR_table_registry WHERE owner = @owner AND table_name = @table;
  SELECT @found = 0;
  SELECT @found = 1, @definition = CAST(definition AS VARCHAR(max)), @subtype = datasetsubtype1, @item_type = Type, @item_id = UUID FROM {owner}.KWX_Items WHERE PhysicalName = @qualified;
  IF @found = 0
  BEGIN
    IF @registered > 0
      RETURN 'TRUE';
    RETURN 'NOT REGISTERED';
  END;
  IF @subtype IS NULL OR @subtype <> 1
    RETURN 'FALSE';
  SELECT @start = CHARINDEX('<FeatureType>', @definition);
  IF @start > 0
  BEGIN
    SELECT @start = @start + LEN('<FeatureType>');
    SELECT @stop = CHARINDEX('</FeatureType>', @definition, @start);
    IF @stop < @start
      RETURN 'FALSE';
    IF SUBSTRING(@definition, @start, @stop - @start) <> 'TULOFTSIMPLE'
      RETURN 'FALSE';
  END;
  IF NOT EXISTS (SELECT 1 FROM {owner}.KWX_ItemTypes WHERE UUID = @item_type AND Name IN ('Feature Class', 'Feature Dataset', 'Table'))
    RETURN 'FALSE';
  IF EXISTS (SELECT 1 FROM {owner}.KWX_Items O INNER JOIN {owner}.KWX_ItemRelationships R0 ON R0.originid = O.uuid INNER JOIN {owner}.KWX_ItemRelationships R1 ON R1.originid = O.uuid INNER JOIN {owner}.KWX_ItemRelationships R2 ON R2.destid = R1.destid WHERE O.physicalname IS NOT NULL AND R0.destid = @item_id AND R2.type IN ('{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}', '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}', '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}'))
    RETURN 'FALSE';
  IF EXISTS (SELECT 1 FROM {owner}.KWX_ItemRelationships R1 INNER JOIN {owner}.KWX_ItemRelationships R2 ON R2.originid = R1.destid WHERE R1.originid = @item_id AND R2.type IN ('{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}', '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}', '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}'))
    RETURN 'FALSE';
  IF EXISTS (SELECT 1 FROM {owner}.KWX_ItemRelationships R1 INNER JOIN {owner}.KWX_ItemRelationships R2 ON R2.destid = R1.destid WHERE R1.originid = @item_id AND R2.type IN ('{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}', '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}', '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}'))
    RETURN 'FALSE';
  IF CHARINDEX('<ControllerMemberships>', @definition) + CHARINDEX('<ControllerMemberships ', @definition) > 0 AND CHARINDEX('<GeometricNetworkMembership>', @definition) + CHARINDEX('<TopologyMembership>', @definition) + CHARINDEX('<NetworkDatasetMembership>', @definition) + CHARINDEX('<NetworkDatasetName>', @definition) + CHARINDEX('<TerrainMembership>', @definition) + CHARINDEX('<TerrainName>', @definition) > 0
    RETURN 'FALSE';
  SELECT @start = CHARINDEX('<EditorTrackingEnabled>', @definition);
  IF @start > 0
  BEGIN
    SELECT @start = @start + LEN('<EditorTrackingEnabled>');
    SELECT @stop = CHARINDEX('</EditorTrackingEnabled>', @definition, @start);
    IF @stop >= @start
    BEGIN
      IF SUBSTRING(@definition, @start, @stop - @start) = 'TRUE'
        RETURN 'FALSE';
    END;
  END;
  SELECT @start = CHARINDEX('<EXTCLSID>', @definition);
  IF @start > 0 AND CHARINDEX('</EXTCLSID>', @definition, @start) <> @start + LEN('<EXTCLSID>')
    RETURN 'FALSE';
  RETURN 'TRUE';
END
