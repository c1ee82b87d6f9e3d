-- Body of VYR_layer_stats_user_can_modify(i_layer_id, i_version_id): the layer's rule.
BEGIN
  RETURN vyr.VYR_layer_user_can_modify(i_layer_id);
END;
