-- Sets @lock_conflict when a live connection holds a state lock the request collides
-- with: an exclusive on the same state, or an exclusive tree lock on either side (any
-- state, any holder). Marks neither conflict nor are conflicted with.
CREATE PROCEDURE {owner}.VYR_state_check_lock_conflicts
  @vyrIdVal INTEGER, @stateIdVal BIGINT, @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1),
  @lock_conflict INTEGER OUTPUT
{execute_as}AS
  SET NOCOUNT ON;
  DECLARE @holder INTEGER, @alive INTEGER;
  SET @lock_conflict = 0;
  DECLARE lock_cursor CURSOR LOCAL {cursor_option}FOR SELECT vyr_id FROM {db}.{owner}.VYR_state_locks WITH (TABLOCKX,HOLDLOCK)
    WHERE lock_type <> 'M' AND ((state_id = @stateIdVal AND (vyr_id <> @vyrIdVal OR autolock = @autoLockVal)
    AND (lock_type = 'E' OR @lockTypeVal = 'E')) OR lock_type = 'X' OR @lockTypeVal = 'X');
{holder_loop}
