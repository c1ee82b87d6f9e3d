-- The layer's owner rewrites the layer's reference only as VYR_sref_def_update would let
-- it: a reference that user added and no other user's layer or raster column uses.
DECLARE
  sql_code integer;
  l_srid   {{SREF}}.srid%TYPE;
  l_user   varchar(32) := session_user::text;
BEGIN
  sql_code := -1;
  IF {{LAYER_CHECK}}(l_layer_id) IS TRUE THEN
    sql_code := 0;
    SELECT srid INTO l_srid FROM {{LAYERS}} WHERE layer_id = l_layer_id;
    IF NOT EXISTS (SELECT 1 FROM {{SREF}} WHERE srid = l_srid) THEN
      RETURN -255;
    END IF;
    IF l_user <> '{{ADMIN}}' AND
       (NOT EXISTS (SELECT 1 FROM {{ADMIN}}.vyr_sref_owners WHERE srid = l_srid AND owner = l_user) OR
        EXISTS (SELECT 1 FROM {{LAYERS}} WHERE srid = l_srid AND owner <> l_user) OR
        EXISTS (SELECT 1 FROM {{RASCOL}} WHERE srid = l_srid AND owner <> l_user)) THEN
      RAISE EXCEPTION 'Not owner of spatial reference %.', l_srid USING ERRCODE = '42501';
    END IF;
    UPDATE {{SREF}}
       SET srtext = l_srtext, xycluster_tol = i_xycluster_tol,
           zcluster_tol = i_zcluster_tol, mcluster_tol = i_mcluster_tol
     WHERE srid = l_srid;
    IF NOT FOUND THEN
      sql_code := -255;
    END IF;
  END IF;
  RETURN sql_code;
END;
