-- A user registers raster columns in his own name only; the admin in anyone's.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> i_owner THEN
    RAISE EXCEPTION 'Not owner of rastercolumn %.', i_rastercolumn_id;
  END IF;
  -- Only under an id the connection drew (used up here), as the engine writes it.
  IF NOT vyr.vyr_id_draw_take(7, i_rastercolumn_id) THEN
    RAISE EXCEPTION 'Raster column id % was not drawn by this connection.', i_rastercolumn_id USING ERRCODE = '42501';
  END IF;
  INSERT INTO {{RASCOL}} (rastercolumn_id, description, database_name, owner, schema, table_name, raster_column,
      cdate, config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, srid)
  VALUES (i_rastercolumn_id, i_description, i_database_name, i_owner, i_schema, i_table_name, i_raster_column,
      i_cdate, i_config_keyword, i_minimum_id, i_base_rastercolumn_id, i_rastercolumn_mask, i_srid);
  RETURN 0;
END;
