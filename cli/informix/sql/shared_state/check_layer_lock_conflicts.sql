-- 1 when a live connection holds a layer lock the request conflicts with, else 0; the
-- ended connections met on the way are removed. Same layer, another connection or the
-- same automatic flag, one of the two exclusive, areas overlapping (touching edges
-- included) or either of them the whole layer.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, layerIdVal INTEGER, autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1),
    minxVal INTEGER, minyVal INTEGER, maxxVal INTEGER, maxyVal INTEGER)
  RETURNING INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  FOREACH SELECT vyr_id INTO holder FROM {layer_locks}
      WHERE layer_id = layerIdVal
        AND (vyr_id <> vyrIdVal OR autolock = autoLockVal)
        AND (lock_type = 'E' OR lockTypeVal = 'E')
        AND (minx IS NULL OR minxVal IS NULL
          OR (maxx >= minxVal AND maxy >= minyVal AND maxxVal >= minx AND maxyVal >= miny))
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions
      WHERE sid = (SELECT spid FROM {process_information} WHERE vyr_id = holder);
    IF alive > 0 THEN
      RETURN 1;
    END IF;
    CALL {delete_pinfo} (holder);
  END FOREACH;
  RETURN 0;
END FUNCTION;
