-- A layer's extent widened to take the new bounds, by its owner or the admin: a NULL new
-- z or m bound keeps the stored one.
CREATE PROCEDURE {routine} (wanted_layer_id INTEGER, new_minx FLOAT, new_miny FLOAT, new_maxx FLOAT, new_maxy FLOAT,
    new_minz FLOAT, new_minm FLOAT, new_maxz FLOAT, new_maxm FLOAT)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE owner_v VARCHAR(32);
  DEFINE x1, y1, x2, y2, z1, m1, z2, m2 FLOAT;
  ON EXCEPTION IN (-273) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  SELECT owner, minx, miny, maxx, maxy, minz, minm, maxz, maxm INTO owner_v, x1, y1, x2, y2, z1, m1, z2, m2
    FROM {layers} WHERE layer_id = wanted_layer_id;
  IF USER <> 'vyr' AND owner_v <> USER THEN
    RETURN -20025;
  END IF;
  IF x1 > new_minx THEN LET x1 = new_minx; END IF;
  IF y1 > new_miny THEN LET y1 = new_miny; END IF;
  IF x2 < new_maxx THEN LET x2 = new_maxx; END IF;
  IF y2 < new_maxy THEN LET y2 = new_maxy; END IF;
  IF new_minz IS NOT NULL AND (z1 IS NULL OR z1 > new_minz) THEN LET z1 = new_minz; END IF;
  IF new_minm IS NOT NULL AND (m1 IS NULL OR m1 > new_minm) THEN LET m1 = new_minm; END IF;
  IF new_maxz IS NOT NULL AND (z2 IS NULL OR z2 < new_maxz) THEN LET z2 = new_maxz; END IF;
  IF new_maxm IS NOT NULL AND (m2 IS NULL OR m2 < new_maxm) THEN LET m2 = new_maxm; END IF;
  UPDATE {layers} SET minx = x1, miny = y1, maxx = x2, maxy = y2, minz = z1, minm = m1, maxz = z2, maxm = m2
    WHERE layer_id = wanted_layer_id;
  RETURN 0;
END PROCEDURE;
