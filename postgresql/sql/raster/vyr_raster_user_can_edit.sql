-- Whether the caller may write a raster's rows (its raster row, bands, tiles and
-- auxiliary objects) in the side tables of one raster column: their row policies ask it,
-- with the raster's id, or the band's id for tiles and auxiliary objects. A raster that a
-- row of the adds table holds in a state the caller may not edit (another user's private
-- or protected version) stays as it is, as the adds row itself does; the admin and the
-- table's owner write every raster. A column of ST_Raster storage has no band table: the
-- rows' values name their bands, read from the value's binary form (its type's send
-- function, whatever type stands behind the column). It runs with the caller's rights:
-- the band and adds tables are read as the writer may read them, and a caller who may
-- not read them is refused.
DECLARE
  l_owner  {{RASCOL}}.owner%TYPE;
  l_table  {{RASCOL}}.table_name%TYPE;
  l_column {{RASCOL}}.raster_column%TYPE;
  l_mask   {{RASCOL}}.rastercolumn_mask%TYPE;
  l_send   text;
  l_reg    {{REGISTRY}}.registration_id%TYPE;
  l_flags  {{REGISTRY}}.object_flags%TYPE;
  l_raster INTEGER := i_raster_id;
  l_held   boolean;
BEGIN
  IF session_user::text = '{{ADMIN}}' THEN
    RETURN TRUE;
  END IF;
  SELECT owner, table_name, raster_column, rastercolumn_mask INTO l_owner, l_table, l_column, l_mask FROM {{RASCOL}}
   WHERE rastercolumn_id = i_rastercolumn_id;
  IF NOT FOUND THEN
    RETURN FALSE;
  END IF;
  IF lower(l_owner) = lower(session_user::text) THEN
    RETURN TRUE;
  END IF;
  SELECT registration_id, object_flags INTO l_reg, l_flags FROM {{REGISTRY}}
   WHERE lower(owner) = lower(l_owner) AND lower(table_name) = lower(l_table);
  IF NOT FOUND OR (l_flags & 8) = 0 THEN
    RETURN TRUE;
  END IF;
  IF (coalesce(l_mask, 0) >> 16) & 3 = 3 THEN
    SELECT t.typsend::regproc::text INTO l_send FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
     WHERE a.attrelid = format('%I.%I', lower(l_owner), 'a' || l_reg)::regclass AND a.attname = lower(l_column)
       AND NOT a.attisdropped;
    IF NOT FOUND THEN
      RETURN FALSE;
    END IF;
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I.%I WHERE {{ADMIN}}.VYR_st_raster_holds_band(%s(%I), $1) AND NOT '
                   '{{ADMIN}}.VYR_state_user_can_edit(vyr_state_id))', lower(l_owner), 'a' || l_reg, l_send,
                   lower(l_column))
       INTO l_held USING i_rasterband_id;
    -- A band no value names yet belongs to no row.
    RETURN NOT l_held;
  END IF;
  IF l_raster IS NULL THEN
    EXECUTE format('SELECT raster_id FROM %I.%I WHERE rasterband_id = $1', lower(l_owner),
                   'vyr_bnd_' || i_rastercolumn_id)
       INTO l_raster USING i_rasterband_id;
    -- A band not written yet belongs to no row.
    IF l_raster IS NULL THEN
      RETURN TRUE;
    END IF;
  END IF;
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I.%I WHERE %I = $1 AND NOT {{ADMIN}}.VYR_state_user_can_edit(vyr_state_id))',
                 lower(l_owner), 'a' || l_reg, lower(l_column))
     INTO l_held USING l_raster;
  RETURN NOT l_held;
END;
