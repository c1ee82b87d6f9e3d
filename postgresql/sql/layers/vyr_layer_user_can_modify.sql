-- Owner check of a layer: the admin may change any layer, other users only their own.
DECLARE
  vyr_dba         varchar(32);
  l_current_user  varchar(32);
  layer_owner     {{LAYERS}}.owner%TYPE;
BEGIN
  vyr_dba := '{{ADMIN}}';
  SELECT INTO l_current_user session_user;
  SELECT INTO layer_owner owner FROM {{LAYERS}} l
   WHERE l.layer_id = i_layer_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Layer % not found.', i_layer_id;
  END IF;
  IF l_current_user <> vyr_dba AND l_current_user <> layer_owner THEN
    RAISE EXCEPTION 'Not owner of layer %.', i_layer_id;
  END IF;
  RETURN 't';
END;
