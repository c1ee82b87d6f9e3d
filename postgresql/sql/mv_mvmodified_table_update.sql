BEGIN
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_mvtables_modified
                  WHERE registration_id = registration_idVal AND state_id = state_idVal) THEN
    INSERT INTO vyr.vyr_mvtables_modified (registration_id, state_id) VALUES (registration_idVal, state_idVal);
  END IF;
  RETURN 0;
END;
