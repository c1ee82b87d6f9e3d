-- Body of vyr_state_add(i_owner, i_parent, i_parent_lineage, i_creation, i_closing): a new
-- state under a parent and its lineage rows. The first child of a parent continues the
-- parent's lineage; a further one opens a lineage named by its own id, holding the
-- parent lineage's states up to the parent. The parent must exist and be readable by the
-- caller, and the lineage named must hold it (42501 otherwise), so nobody grows another
-- user's private branch or a lineage from a state that is not there. Internal: not
-- executable by PUBLIC.
DECLARE
  l_id      vyr.vyr_states.state_id%TYPE;
  l_lineage vyr.vyr_states.lineage_name%TYPE;
BEGIN
  IF NOT vyr.vyr_state_readable(i_parent) THEN
    RAISE EXCEPTION 'No permission to add a state under state %.', i_parent USING ERRCODE = '42501';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_state_lineages WHERE lineage_name = i_parent_lineage AND lineage_id = i_parent) THEN
    RAISE EXCEPTION 'State % is not in lineage %.', i_parent, i_parent_lineage USING ERRCODE = '42501';
  END IF;
  l_id := nextval('vyr.vyr_states_state_id_seq');
  IF EXISTS (SELECT 1 FROM vyr.vyr_states WHERE parent_state_id = i_parent AND lineage_name = i_parent_lineage) THEN
    l_lineage := l_id;
  ELSE
    l_lineage := i_parent_lineage;
  END IF;
  INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
  VALUES (l_id, lower(i_owner), i_creation, i_closing, i_parent, l_lineage);
  IF l_lineage <> i_parent_lineage THEN
    INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id)
    SELECT l_lineage, l.lineage_id FROM vyr.vyr_state_lineages l
     WHERE l.lineage_name = i_parent_lineage AND l.lineage_id <= i_parent;
  END IF;
  INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (l_lineage, l_id);
  RETURN l_id;
END;
