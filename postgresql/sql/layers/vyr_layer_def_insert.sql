-- A user registers layers in his own name only, under a layer id the connection drew
-- (used up here); the admin in anyone's name and under any id.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> ownerVAR THEN
    RAISE EXCEPTION 'Not owner of table %.%', schemaVAR, table_nameVAR;
  END IF;
  IF NOT vyr.vyr_id_draw_take(5, layer_idVAR) THEN
    RAISE EXCEPTION 'Layer id % was not drawn by this connection.', layer_idVAR USING ERRCODE = '42501';
  END IF;
  INSERT INTO {{LAYERS}} (layer_id, description, database_name, table_name, owner, schema, spatial_column,
      eflags, layer_mask, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, maxz, minm, maxm, cdate,
      layer_config, optimal_array_size, stats_date, minimum_id, srid, base_layer_id, secondary_srid)
  VALUES (layer_idVAR, descriptionVAR, database_nameVAR, table_nameVAR, ownerVAR, schemaVAR, spatial_columnVAR,
      eflagsVAR, layer_maskVAR, gsize1VAR, gsize2VAR, gsize3VAR, minxVAR, minyVAR, maxxVAR, maxyVAR, minzVAR,
      maxzVAR, minmVAR, maxmVAR, cdateVAR, layer_configVAR, optimal_array_sizeVAR, stats_dateVAR, minimum_idVAR,
      sridVAR, base_layer_idVAR, secondarySridVAR);
  RETURN 0;
END;
