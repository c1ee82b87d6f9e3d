-- Sets @lock_conflict when a live connection holds a lock on the same object and either
-- lock is exclusive; a connection's normal and automatic locks leave each other alone.
CREATE PROCEDURE {owner}.VYR_object_check_lock_conflicts
  @vyrIdVal INTEGER, @objectIdVal INTEGER, @objectTypeVal INTEGER, @applicationIdVal INTEGER,
  @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1), @lock_conflict INTEGER OUTPUT
{execute_as}AS
  SET NOCOUNT ON;
  DECLARE @holder INTEGER, @alive INTEGER;
  SET @lock_conflict = 0;
  DECLARE lock_cursor CURSOR LOCAL {cursor_option}FOR SELECT vyr_id FROM {db}.{owner}.VYR_object_locks WITH (TABLOCKX,HOLDLOCK)
    WHERE object_id = @objectIdVal AND object_type = @objectTypeVal AND application_id = @applicationIdVal
    AND (vyr_id <> @vyrIdVal OR autolock = @autoLockVal) AND (lock_type = 'E' OR @lockTypeVal = 'E');
{holder_loop}
