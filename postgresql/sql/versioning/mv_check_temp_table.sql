DECLARE
  n integer;
BEGIN
  BEGIN
    SELECT count(*) INTO n FROM vyr_current_state_lineages;
  EXCEPTION WHEN undefined_table THEN
    CREATE TEMPORARY TABLE vyr_current_state_lineages (lineage_name BIGINT NOT NULL, lineage_id BIGINT NOT NULL);
    BEGIN
      SELECT count(*) INTO n FROM vyr_current_state_lineages;
    EXCEPTION WHEN undefined_table THEN
      RETURN false;
    END;
    GRANT ALL ON vyr_current_state_lineages TO PUBLIC;
  END;
  BEGIN
    SELECT count(*) INTO n FROM vyr_current_state_Protected;
  EXCEPTION WHEN undefined_table THEN
    CREATE TEMPORARY TABLE vyr_current_state_Protected (status BOOL NOT NULL DEFAULT FALSE);
    BEGIN
      SELECT count(*) INTO n FROM vyr_current_state_Protected;
    EXCEPTION WHEN undefined_table THEN
      RETURN false;
    END;
    GRANT ALL ON vyr_current_state_Protected TO PUBLIC;
  END;
  BEGIN
    SELECT count(*) INTO n FROM vyr_current_version_is_default;
  EXCEPTION WHEN undefined_table THEN
    CREATE TEMPORARY TABLE vyr_current_version_is_default (status BOOL NOT NULL DEFAULT FALSE);
    BEGIN
      SELECT count(*) INTO n FROM vyr_current_version_is_default;
    EXCEPTION WHEN undefined_table THEN
      RETURN false;
    END;
    GRANT ALL ON vyr_current_version_is_default TO PUBLIC;
  END;
  RETURN true;
END;
