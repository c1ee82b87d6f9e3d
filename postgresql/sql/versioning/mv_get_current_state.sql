DECLARE
  l_state INTEGER;
BEGIN
  SELECT lineage_name INTO l_state FROM vyr_current_state_lineages LIMIT 1;
  RETURN l_state;
END;
