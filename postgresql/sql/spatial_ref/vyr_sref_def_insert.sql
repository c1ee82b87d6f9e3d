DECLARE
  sql_code  integer;
  srid_val  {{SREF}}.srid%TYPE;
BEGIN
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
  sql_code := srid_val;
  RETURN sql_code;
END;
