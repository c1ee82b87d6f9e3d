-- A user changes only a reference that user added, and not while another user's layer
-- or raster column uses it; the install's references (and any without a recorded
-- owner) are the admin's.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND
     (NOT EXISTS (SELECT 1 FROM vyr.vyr_sref_owners WHERE srid = i_srid AND owner = l_current_user) OR
      EXISTS (SELECT 1 FROM {{LAYERS}} WHERE srid = i_srid AND owner <> l_current_user) OR
      EXISTS (SELECT 1 FROM {{RASCOL}} WHERE srid = i_srid AND owner <> l_current_user)) THEN
    RAISE EXCEPTION 'Not owner of spatial reference %.', i_srid;
  END IF;
  UPDATE {{SREF}}
     SET falsex = i_falsex, falsey = i_falsey, xyunits = i_xyunits, falsez = i_falsez, zunits = i_zunits,
         falsem = i_falsem, munits = i_munits, srtext = i_srtext, description = i_description,
         organization = i_organization,
         org_coordsys_id   = i_org_coordsys_id,
         object_flags = i_object_flags, xycluster_tol = i_xycluster_tol, zcluster_tol = i_zcluster_tol,
         mcluster_tol = i_mcluster_tol
   WHERE srid = i_srid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Could not update Spatial Reference entry.';
  END IF;
  RETURN 0;
END;
