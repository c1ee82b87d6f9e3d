-- A reference in use by another user's layer or raster column stays; the admin may
-- remove any.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND
     (EXISTS (SELECT 1 FROM {{LAYERS}} WHERE srid = i_sref_id AND owner <> l_current_user) OR
      EXISTS (SELECT 1 FROM {{RASCOL}} WHERE srid = i_sref_id AND owner <> l_current_user)) THEN
    RAISE EXCEPTION 'Not owner of spatial reference %.', i_sref_id;
  END IF;
  DELETE FROM {{SREF}}  WHERE srid = i_sref_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Spatial Reference entry not found.';
  END IF;
  RETURN 0;
END;
