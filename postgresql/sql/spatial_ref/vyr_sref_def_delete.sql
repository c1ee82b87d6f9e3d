-- A user removes only a reference that user added, and not while another user's layer
-- or raster column uses it; the install's references (and any without a recorded
-- owner) are the admin's, who may remove any.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND
     (NOT EXISTS (SELECT 1 FROM vyr.vyr_sref_owners WHERE srid = i_sref_id AND owner = l_current_user) OR
      EXISTS (SELECT 1 FROM {{LAYERS}} WHERE srid = i_sref_id AND owner <> l_current_user) OR
      EXISTS (SELECT 1 FROM {{RASCOL}} WHERE srid = i_sref_id AND owner <> l_current_user)) THEN
    RAISE EXCEPTION 'Not owner of spatial reference %.', i_sref_id;
  END IF;
  DELETE FROM {{SREF}}  WHERE srid = i_sref_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Spatial Reference entry not found.';
  END IF;
  DELETE FROM vyr.vyr_sref_owners WHERE srid = i_sref_id;
  RETURN 0;
END;
