-- A layer and its geometry-columns row, removed by the layer's owner or the admin.
CREATE PROCEDURE {routine} (old_layer_id INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE owner_v VARCHAR(32);
  DEFINE table_v VARCHAR(128);
  DEFINE column_v VARCHAR(128);
  ON EXCEPTION IN (-274) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  SELECT owner, table_name, spatial_column INTO owner_v, table_v, column_v FROM {layers}
    WHERE layer_id = old_layer_id;
  IF USER <> 'vyr' AND owner_v <> USER THEN
    RETURN -20025;
  END IF;
  DELETE FROM {layers} WHERE layer_id = old_layer_id;
  DELETE FROM {geometry_columns} WHERE f_table_schema = owner_v AND f_table_name = table_v
    AND f_geometry_column = column_v;
  RETURN 0;
END PROCEDURE;
