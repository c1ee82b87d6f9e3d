BEGIN
  DELETE FROM vyr_current_state_Protected;
  INSERT INTO vyr_current_state_Protected VALUES (status);
END;
