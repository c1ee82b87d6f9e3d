DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{LAYER_CHECK}}(l_layer_id) IS TRUE THEN
    sql_code := 0;
    UPDATE {{SREF}}
       SET srtext = l_srtext, xycluster_tol = i_xycluster_tol,
           zcluster_tol = i_zcluster_tol, mcluster_tol = i_mcluster_tol
     WHERE srid = (SELECT srid FROM {{LAYERS}} WHERE layer_id = l_layer_id);
    IF NOT FOUND THEN
      sql_code := -255;
    END IF;
  END IF;
  RETURN sql_code;
END;
