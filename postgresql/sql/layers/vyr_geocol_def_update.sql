-- Changes the spatial reference of a layer: the layer's owner or the admin only.
BEGIN
  IF EXISTS (SELECT 1 FROM {{LAYERS}} WHERE layer_id = l_layer_id) THEN
    PERFORM {{LAYER_CHECK}}(l_layer_id);
  END IF;
  UPDATE {{SREF}}
     SET srtext       = l_srtext,
         xycluster_tol = l_xycluster_tol,
         zcluster_tol = l_zcluster_tol,
         mcluster_tol = l_mcluster_tol
   WHERE srid in (SELECT srid from {{LAYERS}} WHERE layer_id = l_layer_id);
  RETURN 0;
END;
