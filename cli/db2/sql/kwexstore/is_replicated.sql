CREATE OR REPLACE FUNCTION VYR.is_replicated (I_OWNER VARCHAR(128), I_TABLE VARCHAR(128))
RETURNS VARCHAR(32)
LANGUAGE SQL
SPECIFIC VYR.is_replicated
READS SQL DATA
NOT DETERMINISTIC
BEGIN ATOMIC
  DECLARE v_table VARCHAR(128);
  DECLARE v_physical VARCHAR(300);
  -- A multiversioned view stands for its table; its item is replicated when it is the
  -- destination of a replica relationship.
  SET v_table = COALESCE((SELECT MIN(TABLE_NAME) FROM VYR.TABLE_REGISTRY
                           WHERE OWNER = UPPER(I_OWNER) AND IMV_VIEW_NAME = UPPER(I_TABLE)), UPPER(I_TABLE));
  SET v_physical = RTRIM(CURRENT SERVER) || '.' || UPPER(I_OWNER) || '.' || v_table;
  IF EXISTS (SELECT 1 FROM VYR.KWX_ITEMS i, VYR.KWX_ITEMRELATIONSHIPS r
              WHERE i.physicalname = v_physical AND r.destid = i.uuid
                AND r.type IN ('{D022DE33-45BD-424C-88BF-5B1B6B957BD3}', '{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}')) THEN
    RETURN 'TRUE';
  END IF;
  RETURN 'FALSE';
END
