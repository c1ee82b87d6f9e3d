-- Creates a version of the current user under a parent the user may read. A lock holder
-- of the call's own keeps the parent's state with a shared lock meanwhile. Commits what
-- the caller had open on success; the name used goes back in @name.
CREATE PROCEDURE {owner}.create_version
  @parent_name NVARCHAR(97), @name NVARCHAR(64) OUTPUT, @name_rule INTEGER, @access INTEGER,
  @description NVARCHAR(64)
AS
  SET NOCOUNT ON;
  DECLARE @QO_NO_PERMISSIONS INTEGER, @QO_LOCK_CONFLICT INTEGER, @QO_INVALID_PARAM_VALUE INTEGER,
    @QO_VERSION_NOEXIST INTEGER, @QO_INVALID_VERSION_NAME INTEGER, @QO_STATE_NOEXIST INTEGER,
    @QO_INVALID_VERSION_ID INTEGER;
  DECLARE @ret_val INTEGER, @current_user NVARCHAR(128), @parsed_name NVARCHAR(64), @parsed_owner NVARCHAR(32),
    @p_name NVARCHAR(64), @p_owner NVARCHAR(32), @p_version_id INTEGER, @p_state_id BIGINT, @p_status INTEGER,
    @p_access CHAR(1), @new_id BIGINT, @version_id INTEGER, @states INTEGER, @now DATETIME, @conn BIGINT,
    @conn_id INTEGER, @host NVARCHAR(256), @holder_table NVARCHAR(80), @holder_full NVARCHAR(95),
    @holder_sql NVARCHAR(200), @msg NVARCHAR(256);
  SET @QO_NO_PERMISSIONS = 50025;
  SET @QO_LOCK_CONFLICT = 50049;
  SET @QO_INVALID_PARAM_VALUE = 50066;
  SET @QO_VERSION_NOEXIST = 50126;
  SET @QO_INVALID_VERSION_NAME = 50171;
  SET @QO_STATE_NOEXIST = 50172;
  SET @QO_INVALID_VERSION_ID = 50298;
  IF @parent_name IS NULL
  BEGIN
    SELECT @msg = N'Parent version can not be NULL.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_VERSION_NOEXIST;
  END;
  EXECUTE {db}.{owner}.VYR_get_current_user_name @current_user OUTPUT;
  EXECUTE @ret_val = {db}.{owner}.VYR_parse_version_name @name, @parsed_name OUTPUT, @parsed_owner OUTPUT;
  IF @ret_val <> 0
    RETURN @ret_val;
  IF @parsed_owner <> @current_user
  BEGIN
    SELECT @msg = N'The new version must be in the current user''s schema.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_VERSION_NAME;
  END;
  IF @access IS NULL
  BEGIN
    SELECT @msg = N'NULL is not a valid access type code.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  IF @access < 0 OR @access > 2
  BEGIN
    SELECT @msg = CAST(@access AS NVARCHAR(11)) + N' is not a valid access type code.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  IF @name_rule IS NULL
  BEGIN
    SELECT @msg = N'NULL is not a valid name rule.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  IF @name_rule < 1 OR @name_rule > 2
  BEGIN
    SELECT @msg = CAST(@name_rule AS NVARCHAR(11)) + N' is not a valid name rule.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_PARAM_VALUE;
  END;
  EXECUTE @ret_val = {db}.{owner}.VYR_parse_version_name @parent_name, @p_name OUTPUT, @p_owner OUTPUT;
  IF @ret_val <> 0
    RETURN @ret_val;
  SELECT @p_version_id = version_id, @p_state_id = state_id, @p_status = status FROM {db}.{owner}.VYR_versions
    WHERE name = @p_name AND owner = @p_owner;
  IF @p_version_id IS NULL
  BEGIN
    SELECT @msg = N'Version ' + @parent_name + N' not found.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_VERSION_NOEXIST;
  END;
  SELECT @p_access = {db}.{owner}.VYR_get_version_access(@p_status, @p_owner);
  IF @p_access = '2'
  BEGIN
    SELECT @msg = N'Insufficient access to version ' + @parent_name;
    RAISERROR (@msg, 16, -1);
    RETURN @QO_NO_PERMISSIONS;
  END;
  {make_lock_holder}
  EXECUTE @ret_val = {db}.{owner}.VYR_state_lock_def_insert @conn_id, @p_state_id, 'Y', 'S';
  IF @ret_val = -49
    SET @ret_val = @QO_LOCK_CONFLICT;
  IF @ret_val <> 0
  BEGIN
    {release_lock_holder}
    RETURN @ret_val;
  END;
  SELECT @states = COUNT(*) FROM {db}.{owner}.VYR_states WHERE state_id = @p_state_id;
  IF @states = 0
  BEGIN
    {release_lock_holder}
    SELECT @msg = N'State ' + CAST(@p_state_id AS NVARCHAR(21)) + N' from version ' + @parent_name + N' not found.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_STATE_NOEXIST;
  END;
  SELECT @new_id = NULL;
  EXECUTE {db}.{owner}.VYR_get_primary_oid 9, 1, @new_id OUTPUT;
  IF @new_id IS NULL
  BEGIN
    {release_lock_holder}
    SELECT @msg = N'Unable to generate a version ID for ' + @name;
    RAISERROR (@msg, 16, -1);
    RETURN @QO_INVALID_VERSION_ID;
  END;
  SELECT @version_id = @new_id;
  SELECT @now = GETDATE();
  EXECUTE @ret_val = {db}.{owner}.VYR_versions_def_insert @parsed_name OUTPUT, @current_user, @version_id, @access, @p_state_id, @description, @p_name, @p_owner, @p_version_id, @now, @name_rule;
  SELECT @name = @parsed_name;
  {release_lock_holder}
  WHILE @@TRANCOUNT > 0
    COMMIT TRAN;
  RETURN @ret_val
