-- A missing layer is no error; an existing one is changed by its owner or the admin only.
BEGIN
  IF EXISTS (SELECT 1 FROM {{LAYERS}} WHERE layer_id = i_layer_id) THEN
    PERFORM {{LAYER_CHECK}}(i_layer_id);
  END IF;
  UPDATE {{LAYERS}}
     SET minx = new_minx, miny = new_miny, maxx = new_maxx, maxy = new_maxy,
         minz = new_minz, maxz = new_maxz, minm = new_minm, maxm = new_maxm
   WHERE layer_id = i_layer_id;
  RETURN 0;
END;
