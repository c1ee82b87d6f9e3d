-- Body of vyr_layer_lock_scan(request, i_skip_own): 1 when a live connection holds a lock
-- on the layer that conflicts with the request, else 0. Two locks conflict when one is
-- exclusive and their areas overlap (touching edges count; no area is the whole layer).
-- A connection conflicts with itself only between locks of the same autolock kind;
-- i_skip_own leaves out the caller's lock that the request replaces. Holders whose
-- backend is gone are cleaned up on the way and never count.
BEGIN
  RETURN vyr.vyr_lock_holders_conflict(ARRAY(SELECT DISTINCT vyr_id FROM vyr.vyr_layer_locks
            WHERE layer_id = i_layer_id AND vyr_id > 0
              AND (vyr_id <> i_vyr_id OR autolock = i_autolock)
              AND NOT (i_skip_own AND vyr_id = i_vyr_id AND autolock = i_autolock)
              AND (lock_type = 'E' OR i_lock_type = 'E')
              AND ((maxx >= i_minx AND maxy >= i_miny AND i_maxx >= minx AND i_maxy >= miny)
                   OR (minx IS NULL OR i_minx IS NULL))));
END;
