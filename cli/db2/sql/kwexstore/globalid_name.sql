CREATE OR REPLACE FUNCTION VYR.globalid_name (I_OWNER VARCHAR(32), I_TABLE VARCHAR(128))
RETURNS VARCHAR(32)
LANGUAGE SQL
SPECIFIC VYR.globalid_name
READS SQL DATA
NOT DETERMINISTIC
BEGIN ATOMIC
  DECLARE v_table VARCHAR(128);
  DECLARE v_physical VARCHAR(300);
  DECLARE v_value VARCHAR(32);
  -- A multiversioned view stands for its table; the global-id column is the one the item names.
  SET v_table = COALESCE((SELECT MIN(TABLE_NAME) FROM VYR.TABLE_REGISTRY
                           WHERE OWNER = UPPER(I_OWNER) AND IMV_VIEW_NAME = UPPER(I_TABLE)), UPPER(I_TABLE));
  SET v_physical = RTRIM(CURRENT SERVER) || '.' || UPPER(I_OWNER) || '.' || v_table;
  SET v_value = (SELECT MIN(XMLCAST(XMLQUERY('$d/DEFeatureClassInfo/GlobalIDFieldName/text()' PASSING i.definition AS "d") AS VARCHAR(32)))
                   FROM VYR.KWX_ITEMS i WHERE i.physicalname = v_physical);
  IF v_value IS NULL THEN
    SIGNAL SQLSTATE '70220' SET MESSAGE_TEXT = v_physical || ' is not registered to the kwexstore';
  END IF;
  RETURN v_value;
END
