-- The coordinate-system table is the admin's: it is loaded at installation. Another user
-- may add only a system PostGIS knows by its EPSG code that the table lacks, and the row
-- then takes PostGIS's definition and name, never the caller's, so nobody can plant a
-- false definition under a real code for the users who come after.
DECLARE
  l_current_user varchar(32);
  l_srtext varchar(2048);
  l_name varchar(128);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user = '{{ADMIN}}' THEN
    INSERT INTO {{CSYS}} (id, name, organization, definition, description)
    VALUES (i_id, i_name, i_organization, i_definition, i_description);
    RETURN 0;
  END IF;
  IF i_organization IS DISTINCT FROM 'EPSG' OR i_id IS NULL OR i_id < 1 OR i_id > 32767 THEN
    RAISE EXCEPTION 'Not owner of table %.%', '{{ADMIN}}', 'vyr_coordinate_systems';
  END IF;
  SELECT INTO l_srtext r.srtext FROM public.spatial_ref_sys r
   WHERE upper(r.auth_name) = 'EPSG' AND r.auth_srid = i_id AND r.srtext IS NOT NULL AND r.srtext <> '';
  IF l_srtext IS NULL THEN
    RAISE EXCEPTION 'Not owner of table %.%', '{{ADMIN}}', 'vyr_coordinate_systems';
  END IF;
  l_name := left(coalesce(substring(l_srtext FROM '^[A-Z_]+\["([^"]*)"'), ''), 128);
  INSERT INTO {{CSYS}} (id, name, organization, definition, description)
  VALUES (i_id, l_name, 'EPSG', l_srtext, left(replace(l_name, '_', ' '), 256));
  RETURN 0;
END;
