-- A user's reference takes the next srid and is recorded as that user's; only the admin
-- names the srid (srid 0, the instance default, with -1), so nobody takes the srid of a
-- reference yet to come.
DECLARE
  sql_code  integer;
  srid_val  {{SREF}}.srid%TYPE;
  l_admin   boolean := session_user::text = '{{ADMIN}}';
BEGIN
  IF i_srid <> 0 AND NOT l_admin THEN
    RAISE EXCEPTION 'Not owner of spatial reference %.', i_srid USING ERRCODE = '42501';
  END IF;
  IF i_srid = 0  THEN
    srid_val := nextval('{{SREF}}_srid_seq');
  ELSIF i_srid = -1 THEN
    srid_val = 0;
  ELSE
    srid_val := i_srid;
  END IF;
  INSERT INTO {{SREF}} (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, srtext, description,
      organization, cs_id, object_flags, xycluster_tol, zcluster_tol, mcluster_tol)
  VALUES (srid_val, i_falsex, i_falsey, i_xyunits, i_falsez, i_zunits, i_falsem, i_munits, i_srtext,
      i_description, i_organization, i_cs_id, i_object_flags, i_xycluster_tol, i_zcluster_tol, i_mcluster_tol);
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Could not insert Spatial Reference entry.';
  END IF;
  IF NOT l_admin THEN
    INSERT INTO vyr.vyr_sref_owners (srid, owner) VALUES (srid_val, session_user::text);
  END IF;
  sql_code := srid_val;
  RETURN sql_code;
END;
