-- Deletes up to eight states (spare slots -1) with their modified-table rows, the
-- lineages no surviving state carries and their automatic exclusive locks, in the
-- caller's transaction. A lone state that has children is refused with 50175: the extra
-- test keeps a concurrent compress from losing its children.
CREATE PROCEDURE {owner}.VYR_state_def_delete
  @id1 BIGINT, @id2 BIGINT, @id3 BIGINT, @id4 BIGINT, @id5 BIGINT, @id6 BIGINT, @id7 BIGINT, @id8 BIGINT
AS
  SET NOCOUNT ON;
  DECLARE @ret_val INTEGER, @children INTEGER;
  SET @ret_val = 0;
  IF @id2 = -1
  BEGIN
    SELECT @children = COUNT(*) FROM {db}.{owner}.VYR_states WHERE parent_state_id = @id1 AND state_id <> @id1;
    IF @children > 0
      RETURN 50175;
  END;
  DELETE FROM {db}.{owner}.VYR_mvtables_modified WHERE state_id IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8);
  DELETE FROM {db}.{owner}.VYR_state_lineages WHERE lineage_name IN (SELECT ABS(S1.lineage_name)
    FROM {db}.{owner}.VYR_states S1 WHERE S1.state_id IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8)
    AND NOT EXISTS (SELECT 1 FROM {db}.{owner}.VYR_states S2 WHERE ABS(S2.lineage_name) = ABS(S1.lineage_name)
    AND S2.state_id NOT IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8)));
  DELETE FROM {db}.{owner}.VYR_states WHERE state_id IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8);
  DELETE FROM {db}.{owner}.VYR_state_locks WHERE state_id IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8)
    AND state_id <> 0 AND autolock = 'Y' AND lock_type = 'E';
  RETURN @ret_val
