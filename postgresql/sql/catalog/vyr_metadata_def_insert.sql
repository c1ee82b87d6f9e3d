-- Metadata rows are written in the caller's own name unless the caller is the admin.
BEGIN
  IF session_user <> '{{ADMIN}}' AND session_user <> i_object_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', i_object_owner, i_object_name;
  END IF;
  -- Only under an id the connection drew (used up here), as the engine writes it.
  IF NOT vyr.vyr_id_draw_take(10, i_record_id) THEN
    RAISE EXCEPTION 'Metadata record id % was not drawn by this connection.', i_record_id USING ERRCODE = '42501';
  END IF;
  INSERT INTO {{METADATA}} (record_id, object_name, object_database, object_owner, object_type, class_name,
      property, prop_value, description, creation_date)
  VALUES (i_record_id, i_object_name, i_object_database, i_object_owner, i_object_type, i_class_name,
      i_property, i_prop_value, i_description, CURRENT_TIMESTAMP);
  RETURN 0;
END;
