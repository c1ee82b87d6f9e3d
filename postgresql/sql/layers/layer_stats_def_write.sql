-- Body of VYR_layer_stats_def_{{ACTION}}(...): statistics of a layer (i_version_id NULL:
-- the base table's, never a version's), for those who may change the layer.
BEGIN
  IF NOT vyr.VYR_layer_user_can_modify(i_layer_id) THEN
    RETURN 0;
  END IF;
  {{STATEMENT}}
  RETURN 0;
END;
