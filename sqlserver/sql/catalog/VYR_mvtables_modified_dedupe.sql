-- Keeps one row of each (state, registration) pair of MVTABLES_MODIFIED, so that its key
-- can be made; walks the pairs in order over the temporary index vyr_temp_mv_ix.
DECLARE @last_reg_id INTEGER, @last_state_id BIGINT, @reg_id INTEGER, @state_id BIGINT;
SET @last_reg_id = -1;
SET @last_state_id = -1;
DECLARE mv_cursor CURSOR FOR SELECT registration_id, state_id FROM {db}.{owner}.VYR_mvtables_modified
  ORDER BY registration_id, state_id FOR UPDATE;
OPEN mv_cursor;
FETCH NEXT FROM mv_cursor INTO @reg_id, @state_id;
WHILE @@FETCH_STATUS = 0
BEGIN
  IF @reg_id = @last_reg_id AND @state_id = @last_state_id
    DELETE FROM {db}.{owner}.VYR_mvtables_modified WHERE CURRENT OF mv_cursor;
  SET @last_reg_id = @reg_id;
  SET @last_state_id = @state_id;
  FETCH NEXT FROM mv_cursor INTO @reg_id, @state_id;
END;
CLOSE mv_cursor;
DEALLOCATE mv_cursor
