CREATE OR REPLACE FUNCTION VYR.is_simple (I_OWNER VARCHAR(128), I_TABLE VARCHAR(128))
RETURNS VARCHAR(32)
LANGUAGE SQL
SPECIFIC VYR.is_simple
READS SQL DATA
NOT DETERMINISTIC
BEGIN ATOMIC
  DECLARE v_table VARCHAR(128);
  DECLARE v_physical VARCHAR(300);
  DECLARE v_registered INTEGER DEFAULT 0;
  DECLARE v_items INTEGER DEFAULT 0;
  DECLARE v_subtype INTEGER;
  DECLARE v_feature_type VARCHAR(64);
  DECLARE v_item_type VARCHAR(38);
  DECLARE v_item VARCHAR(38);
  -- A class in a controller, in a relationship of a kind that is not simple, with editor
  -- tracking or with a class extension is not simple.
  SET v_table = COALESCE((SELECT MIN(TABLE_NAME) FROM VYR.TABLE_REGISTRY
                           WHERE OWNER = UPPER(I_OWNER) AND IMV_VIEW_NAME = UPPER(I_TABLE)), UPPER(I_TABLE));
  SET v_physical = RTRIM(CURRENT SERVER) || '.' || UPPER(I_OWNER) || '.' || v_table;
  SET v_registered = (SELECT COUNT(*) FROM VYR.TABLE_REGISTRY WHERE OWNER = UPPER(I_OWNER) AND TABLE_NAME = UPPER(I_TABLE));
  SET v_items = (SELECT COUNT(*) FROM VYR.KWX_ITEMS WHERE physicalname = v_physical);
  IF v_items = 0 THEN
    IF v_registered > 0 THEN
      RETURN 'TRUE';
    END IF;
    RETURN 'NOT REGISTERED';
  END IF;
  SET (v_subtype, v_feature_type, v_item_type, v_item) = (
    SELECT MIN(datasetsubtype1),
           MIN(XMLCAST(XMLQUERY('$d//FeatureType/text()' PASSING definition AS "d") AS VARCHAR(64))),
           MIN(type), MIN(uuid)
      FROM VYR.KWX_ITEMS WHERE physicalname = v_physical);
  IF COALESCE(v_subtype, 0) <> 1 THEN
    RETURN 'FALSE';
  END IF;
  IF COALESCE(v_feature_type, '') <> 'tuloFTSimple' THEN
    RETURN 'FALSE';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM VYR.KWX_ITEMTYPES t
                  WHERE t.uuid = v_item_type AND t.name IN ('Feature Class', 'Feature Dataset', 'Table')) THEN
    RETURN 'FALSE';
  END IF;
  -- From the items related to this one, through any of their relationships, to a
  -- destination a relationship of a kind that is not simple also reaches.
  IF EXISTS (SELECT 1 FROM VYR.KWX_ITEMS o, VYR.KWX_ITEMRELATIONSHIPS r0, VYR.KWX_ITEMRELATIONSHIPS r1,
                           VYR.KWX_ITEMRELATIONSHIPS r2
              WHERE o.physicalname IS NOT NULL AND r0.originid = o.uuid AND r0.destid = v_item
                AND r1.originid = o.uuid AND r2.destid = r1.destid
                AND r2.type IN ('{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}',
                                '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}',
                                '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}')) THEN
    RETURN 'FALSE';
  END IF;
  -- From this item to a destination that is the origin of such a relationship.
  IF EXISTS (SELECT 1 FROM VYR.KWX_ITEMRELATIONSHIPS r1, VYR.KWX_ITEMRELATIONSHIPS r2
              WHERE r1.originid = v_item AND r2.originid = r1.destid
                AND r2.type IN ('{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}',
                                '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}',
                                '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}')) THEN
    RETURN 'FALSE';
  END IF;
  -- From this item to a destination that such a relationship also reaches.
  IF EXISTS (SELECT 1 FROM VYR.KWX_ITEMRELATIONSHIPS r1, VYR.KWX_ITEMRELATIONSHIPS r2
              WHERE r1.originid = v_item AND r2.destid = r1.destid
                AND r2.type IN ('{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}',
                                '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}',
                                '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}')) THEN
    RETURN 'FALSE';
  END IF;
  IF EXISTS (SELECT 1 FROM VYR.KWX_ITEMS
              WHERE physicalname = v_physical
                AND XMLEXISTS('$d//ControllerMemberships/ControllerMembership/(GeometricNetworkName|TopologyName|NetworkDatasetMembership|NetworkDatasetName|TerrainName)' PASSING definition AS "d")) THEN
    RETURN 'FALSE';
  END IF;
  IF EXISTS (SELECT 1 FROM VYR.KWX_ITEMS
              WHERE physicalname = v_physical
                AND XMLEXISTS('$d//*[(local-name() = "EditorTrackingEnabled" or local-name() = "EXTCLSID") and . = "true"]' PASSING definition AS "d")) THEN
    RETURN 'FALSE';
  END IF;
  RETURN 'TRUE';
END
