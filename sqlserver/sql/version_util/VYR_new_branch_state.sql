-- Moves the DEFAULT version onto a new closed child state of the current one, up to
-- three attempts when another session moved it first (-1 after the third). The new
-- state's mark goes with its connection id once it is placed, or with the state when it
-- is taken back.
CREATE PROCEDURE {owner}.VYR_new_branch_state
  @current_state_id BIGINT, @current_lineage_name BIGINT, @new_state_id BIGINT OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @state BIGINT, @lineage BIGINT, @attempt INTEGER, @result INTEGER, @new_lineage BIGINT, @conn BIGINT,
    @conn_id INTEGER, @user NVARCHAR(128), @new_time DATETIME, @moved INTEGER;
  SELECT @state = @current_state_id;
  SELECT @lineage = @current_lineage_name;
  SELECT @attempt = 1;
  SELECT @result = 0;
  WHILE @attempt < 4
  BEGIN
    EXECUTE {db}.{owner}.VYR_get_primary_oid 8, 1, @new_state_id OUTPUT;
    SELECT @new_lineage = @lineage;
    EXECUTE {db}.{owner}.VYR_get_primary_oid 12, 1, @conn OUTPUT;
    SELECT @conn_id = @conn;
    EXECUTE {db}.{owner}.VYR_get_current_user_name @user OUTPUT;
    EXECUTE {db}.{owner}.VYR_state_def_insert @new_state_id, @user, @state, @new_lineage OUTPUT, @conn_id, 2, @new_time OUTPUT;
    SET NOCOUNT OFF;
    EXECUTE {db}.{owner}.VYR_versions_def_change_state @new_state_id, 'DEFAULT', N'{owner}', @state;
    SELECT @moved = @@ROWCOUNT;
    IF @moved = 0
    BEGIN
      SELECT @result = -1;
      EXECUTE {db}.{owner}.VYR_state_def_delete @new_state_id, -1, -1, -1, -1, -1, -1, -1;
      EXECUTE {db}.{owner}.VYR_state_lock_def_delete_user @conn_id;
      SELECT @state = state_id FROM {db}.{owner}.VYR_versions WHERE name = 'DEFAULT' AND owner = N'{owner}';
      SELECT @lineage = lineage_name FROM {db}.{owner}.VYR_states WHERE state_id = @state;
      SELECT @attempt = @attempt + 1;
    END
    ELSE
    BEGIN
      SELECT @result = 0;
      SELECT @attempt = 4;
    END;
  END;
  SET NOCOUNT ON;
  IF @result <> 0
    RETURN @result;
  EXECUTE {db}.{owner}.VYR_state_lock_def_delete_user @conn_id;
  RETURN 0
