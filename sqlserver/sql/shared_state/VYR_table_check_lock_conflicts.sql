-- Sets @lock_conflict when a live connection holds a lock on the registration and
-- either lock is exclusive.
CREATE PROCEDURE {owner}.VYR_table_check_lock_conflicts
  @vyrIdVal INTEGER, @registrationIdVal INTEGER, @lockTypeVal VARCHAR(1), @lock_conflict INTEGER OUTPUT
{execute_as}AS
  SET NOCOUNT ON;
  DECLARE @holder INTEGER, @alive INTEGER;
  SET @lock_conflict = 0;
  DECLARE lock_cursor CURSOR LOCAL {cursor_option}FOR SELECT vyr_id FROM {db}.{owner}.VYR_table_locks WITH (TABLOCKX,HOLDLOCK)
    WHERE registration_id = @registrationIdVal AND (lock_type = 'E' OR @lockTypeVal = 'E');
{holder_loop}
