-- Opens (1) or closes (2) a version for editing through the views. Opening moves the
-- version onto a new open child state that the session's lock holder locks exclusively
-- until the close or the session's end; closing gives the state its closing time and
-- releases the holder. Commits what the caller had open on success.
CREATE PROCEDURE {owner}.edit_version
  @name NVARCHAR(97), @edit_action INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @QO_NO_PERMISSIONS INTEGER, @QO_LOCK_CONFLICT INTEGER, @QO_INVALID_PARAM_VALUE INTEGER,
    @QO_TRANS_IN_PROGRESS INTEGER, @QO_VERSION_NOEXIST INTEGER, @QO_STATE_NOEXIST INTEGER,
    @QO_VERSION_HAS_MOVED INTEGER, @QO_PARENT_NOT_CLOSED INTEGER, @QO_MVV_IN_EDIT_MODE INTEGER,
    @QO_MVV_NAMEVER_NOT_CURRVER INTEGER;
  DECLARE @ret_val INTEGER, @current_user NVARCHAR(128), @parsed_name NVARCHAR(64), @parsed_owner NVARCHAR(32),
    @is_dba INTEGER, @version_id INTEGER, @state_id BIGINT, @status INTEGER, @access CHAR(1), @g_state BIGINT,
    @g_protected CHAR(1), @g_is_default CHAR(1), @g_version INTEGER, @versions INTEGER, @states INTEGER,
    @state_owner NVARCHAR(32), @closing DATETIME, @lineage BIGINT, @new_state BIGINT, @moved INTEGER,
    @now DATETIME, @conn BIGINT, @conn_id INTEGER, @host NVARCHAR(256), @holder_table NVARCHAR(80),
    @holder_full NVARCHAR(95), @holder_sql NVARCHAR(200), @msg NVARCHAR(256);
  SET @QO_NO_PERMISSIONS = 50025;
  SET @QO_LOCK_CONFLICT = 50049;
  SET @QO_INVALID_PARAM_VALUE = 50066;
  SET @QO_TRANS_IN_PROGRESS = 50068;
  SET @QO_VERSION_NOEXIST = 50126;
  SET @QO_STATE_NOEXIST = 50172;
  SET @QO_VERSION_HAS_MOVED = 50174;
  SET @QO_PARENT_NOT_CLOSED = 50176;
  SET @QO_MVV_IN_EDIT_MODE = 50501;
  SET @QO_MVV_NAMEVER_NOT_CURRVER = 50503;
  IF @edit_action IS NULL
  BEGIN
    SELECT @msg = N'Edit action may not be NULL.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  IF @edit_action <> 1 AND @edit_action <> 2
  BEGIN
    SELECT @msg = CAST(@edit_action AS NVARCHAR(11)) + N' is not a valid edit action code.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  EXECUTE @ret_val = {db}.{owner}.VYR_parse_version_name @name, @parsed_name OUTPUT, @parsed_owner OUTPUT;
  IF @ret_val <> 0
    RETURN @ret_val;
  IF (UPPER(@parsed_name) = N'DEFAULT' AND UPPER(@parsed_owner) = UPPER(N'{owner}'))
  BEGIN
    SELECT @msg = N'Cannot edit the DEFAULT version in STANDARD transaction mode.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  SELECT @version_id = version_id, @state_id = state_id, @status = status FROM {db}.{owner}.VYR_versions
    WHERE name = @parsed_name AND owner = @parsed_owner;
  IF @version_id IS NULL
  BEGIN
    SELECT @msg = N'Version ' + @name + N' not found.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_VERSION_NOEXIST;
  END;
  EXECUTE {db}.{owner}.VYR_get_globals @g_state OUTPUT, @g_protected OUTPUT, @g_is_default OUTPUT, @g_version OUTPUT;
  IF @edit_action = 1
  BEGIN
    SELECT @versions = COUNT(*) FROM {db}.{owner}.VYR_versions WHERE version_id = @g_version;
    SELECT @states = COUNT(*) FROM {db}.{owner}.VYR_states WHERE state_id = @g_state;
    IF @g_version <> -1 AND @g_version <> @version_id AND @versions > 0 AND @states > 0
    BEGIN
      SELECT @msg = N'Cannot start edit on a new version with an open edit session to another version.';
      RAISERROR (@msg, 16, -1);
      RETURN @QO_MVV_IN_EDIT_MODE;
    END;
    IF @g_version = @version_id AND @states > 0
      RETURN 0;
  END;
  IF @edit_action = 2 AND @g_version <> @version_id
  BEGIN
    IF @g_version = -1
      SELECT @msg = N'Not currently editing a version, cannot stop edit.'
    ELSE
      SELECT @msg = N'Cannot stop edit on ' + @name + N' while version id ' + CAST(@g_version AS NVARCHAR(11))
        + N' is the current edit version.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_MVV_NAMEVER_NOT_CURRVER;
  END;
  SELECT @access = {db}.{owner}.VYR_get_version_access(@status, @parsed_owner);
  IF @access = '1' OR @access = '2'
  BEGIN
    SELECT @msg = N'Insufficient access to version ' + @name;
    RAISERROR (@msg, 16, -1);
    RETURN @QO_NO_PERMISSIONS;
  END;
  SELECT @conn_id = NULL;
  IF @edit_action = 2
    SELECT @conn_id = vyr_id FROM {db}.{owner}.VYR_process_information WHERE spid = @@SPID;
  IF @conn_id IS NULL
  BEGIN
    {make_lock_holder}
  END;
  SELECT @holder_table = N'##VYR_' + CAST(@conn_id AS NVARCHAR(11)) + N'_' + N'{db}';
  IF @edit_action = 1
  BEGIN
    EXECUTE @ret_val = {db}.{owner}.VYR_state_lock_def_insert @conn_id, @state_id, 'Y', 'S';
    IF @ret_val = -49
      SET @ret_val = @QO_LOCK_CONFLICT;
    IF @ret_val <> 0
    BEGIN
      {release_lock_holder}
      SELECT @msg = N'Lock conflict detected for state ' + CAST(@state_id AS NVARCHAR(21));
      RAISERROR (@msg, 16, -1);
      RETURN @ret_val;
    END;
  END;
  EXECUTE {db}.{owner}.VYR_get_current_user_name @current_user OUTPUT;
  SELECT @now = GETDATE();
  IF @edit_action = 2
  BEGIN
    SELECT @state_owner = owner, @closing = closing_time FROM {db}.{owner}.VYR_states WHERE state_id = @state_id;
    IF @state_owner IS NULL
    BEGIN
      {release_lock_holder}
      SELECT @msg = N'State ' + CAST(@state_id AS NVARCHAR(21)) + N' from version ' + @name + N' not found.';
      RAISERROR (@msg, 16, -1);
      RETURN @QO_STATE_NOEXIST;
    END;
    SELECT @is_dba = {db}.{owner}.VYR_is_user_vyr_dba();
    IF @is_dba = 0 AND @current_user <> @state_owner
    BEGIN
      {release_lock_holder}
      SELECT @msg = N'Not owner of state ' + CAST(@state_id AS NVARCHAR(21)) + N'.';
      RAISERROR (@msg, 16, -1);
      RETURN @QO_NO_PERMISSIONS;
    END;
    BEGIN TRAN edit_version;
    UPDATE {db}.{owner}.VYR_states SET closing_time = @now WHERE state_id = @state_id;
    {release_lock_holder}
    EXECUTE {db}.{owner}.VYR_set_globals @g_state, @g_protected, @g_is_default, -1;
  END
  ELSE
  BEGIN
    SELECT @state_owner = owner, @closing = closing_time, @lineage = lineage_name FROM {db}.{owner}.VYR_states
      WHERE state_id = @state_id;
    IF @state_owner IS NULL
    BEGIN
      {release_lock_holder}
      SELECT @msg = N'State ' + CAST(@state_id AS NVARCHAR(21)) + N' from version ' + @name + N' not found.';
      RAISERROR (@msg, 16, -1);
      RETURN @QO_STATE_NOEXIST;
    END;
    IF @closing IS NULL
      UPDATE {db}.{owner}.VYR_states SET closing_time = @now WHERE state_id = @state_id;
    EXECUTE {db}.{owner}.VYR_get_primary_oid 8, 1, @new_state OUTPUT;
    EXECUTE {db}.{owner}.VYR_state_def_insert @new_state, @current_user, @state_id, @lineage OUTPUT, @conn_id, 1, @now OUTPUT;
    EXECUTE {db}.{owner}.VYR_state_lock_def_delete @conn_id, @state_id, 'Y', 0;
    SET NOCOUNT OFF;
    EXECUTE {db}.{owner}.VYR_versions_def_change_state @new_state, @parsed_name, @parsed_owner, @state_id;
    SELECT @moved = @@ROWCOUNT;
    SET NOCOUNT ON;
    IF @moved = 0
    BEGIN
      SELECT @versions = COUNT(*) FROM {db}.{owner}.VYR_versions WHERE name = @parsed_name AND owner = @parsed_owner;
      {release_lock_holder}
      IF @versions = 0
      BEGIN
        SELECT @msg = N'Version ' + @name + N' not found.';
        RAISERROR (@msg, 16, -1);
        RETURN @QO_VERSION_NOEXIST;
      END;
      SELECT @msg = N'Version ' + @name + N' is no longer state ' + CAST(@state_id AS NVARCHAR(21)) + N'.';
      RAISERROR (@msg, 16, -1);
      RETURN @QO_VERSION_HAS_MOVED;
    END;
    EXECUTE @ret_val = {db}.{owner}.VYR_state_lock_def_insert @conn_id, @new_state, 'Y', 'E';
    IF @ret_val = -49
      SET @ret_val = @QO_LOCK_CONFLICT;
    IF @ret_val <> 0
    BEGIN
      {release_lock_holder}
      SELECT @msg = N'Lock conflict detected for state ' + CAST(@new_state AS NVARCHAR(21));
      RAISERROR (@msg, 16, -1);
      RETURN @ret_val;
    END;
    EXECUTE {db}.{owner}.VYR_set_globals @new_state, @access, '0', @version_id;
  END;
  WHILE @@TRANCOUNT > 0
    COMMIT TRAN;
  RETURN 0
