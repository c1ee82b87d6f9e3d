-- Whether an ST_Raster value, in its binary form (the type's send output), names the
-- band among its band entries: a tile or auxiliary object of an ST_Raster column names
-- only its band, and the value is what maps that band to a row. Numbers are big-endian;
-- a value too short for the counts it states names no band.
DECLARE
  l_length bigint := length(i_value);
  l_at     bigint;
  l_count  bigint;
BEGIN
  IF i_value IS NULL OR i_rasterband_id IS NULL OR l_length < 48 THEN
    RETURN FALSE;
  END IF;
  -- Raster id, kind and extent (40 bytes), then the property count and its entries.
  l_count := ('x' || encode(substring(i_value FROM 41 FOR 4), 'hex'))::bit(32)::integer;
  IF l_count < 0 THEN
    RETURN FALSE;
  END IF;
  l_at := 44 + l_count * 4612;
  IF l_at + 8 > l_length THEN
    RETURN FALSE;
  END IF;
  l_count := ('x' || encode(substring(i_value FROM l_at::integer + 1 FOR 4), 'hex'))::bit(32)::integer;
  l_at := l_at + 8;
  IF l_count < 0 OR l_at + l_count * 88 > l_length THEN
    RETURN FALSE;
  END IF;
  FOR i IN 0 .. l_count - 1 LOOP
    IF ('x' || encode(substring(i_value FROM (l_at + i * 88)::integer + 1 FOR 4), 'hex'))::bit(32)::integer
       = i_rasterband_id THEN
      RETURN TRUE;
    END IF;
  END LOOP;
  RETURN FALSE;
END;
