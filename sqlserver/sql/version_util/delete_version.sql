-- Deletes a version of the current user (or any version, for the administrator) that
-- has no children and is not the session's own; an exclusive object lock under a lock
-- holder of the call's own keeps other users' references off meanwhile.
CREATE PROCEDURE {owner}.delete_version
  @name NVARCHAR(97)
AS
  SET NOCOUNT ON;
  DECLARE @QO_NO_PERMISSIONS INTEGER, @QO_LOCK_CONFLICT INTEGER, @QO_VERSION_NOEXIST INTEGER,
    @QO_VERSION_HAS_CHILDREN INTEGER, @QO_MVV_VERSION_IN_USE INTEGER;
  DECLARE @ret_val INTEGER, @current_user NVARCHAR(128), @parsed_name NVARCHAR(64), @parsed_owner NVARCHAR(32),
    @is_dba INTEGER, @version_id INTEGER, @state_id BIGINT, @children INTEGER, @g_state BIGINT,
    @g_protected CHAR(1), @g_is_default CHAR(1), @g_version INTEGER, @conn BIGINT, @conn_id INTEGER,
    @host NVARCHAR(256), @holder_table NVARCHAR(80), @holder_full NVARCHAR(95), @holder_sql NVARCHAR(200),
    @msg NVARCHAR(256);
  SET @QO_NO_PERMISSIONS = 50025;
  SET @QO_LOCK_CONFLICT = 50049;
  SET @QO_VERSION_NOEXIST = 50126;
  SET @QO_VERSION_HAS_CHILDREN = 50175;
  SET @QO_MVV_VERSION_IN_USE = 50553;
  EXECUTE @ret_val = {db}.{owner}.VYR_parse_version_name @name, @parsed_name OUTPUT, @parsed_owner OUTPUT;
  IF @ret_val <> 0
    RETURN @ret_val;
  IF (UPPER(@parsed_name) = N'DEFAULT' AND UPPER(@parsed_owner) = UPPER(N'{owner}'))
  BEGIN
    SELECT @msg = N'The default version may not be deleted.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_NO_PERMISSIONS;
  END;
  EXECUTE {db}.{owner}.VYR_get_current_user_name @current_user OUTPUT;
  SELECT @is_dba = {db}.{owner}.VYR_is_user_vyr_dba();
  IF @is_dba = 0 AND @current_user <> @parsed_owner
  BEGIN
    SELECT @msg = @current_user + N' not owner of version ' + @name + N'.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_NO_PERMISSIONS;
  END;
  SELECT @version_id = version_id, @state_id = state_id FROM {db}.{owner}.VYR_versions
    WHERE name = @parsed_name AND owner = @parsed_owner;
  IF @version_id IS NULL
  BEGIN
    SELECT @msg = N'Version ' + @name + N' not found.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_VERSION_NOEXIST;
  END;
  SELECT @children = COUNT(*) FROM {db}.{owner}.VYR_versions
    WHERE parent_name = @parsed_name AND parent_owner = @parsed_owner;
  IF @children > 0
  BEGIN
    SELECT @msg = N'Version ' + @name + N' can not be deleted, as it has children.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_VERSION_HAS_CHILDREN;
  END;
  EXECUTE {db}.{owner}.VYR_get_globals @g_state OUTPUT, @g_protected OUTPUT, @g_is_default OUTPUT, @g_version OUTPUT;
  IF @g_version = @version_id OR (@g_state = @state_id AND @g_is_default = '0')
  BEGIN
    SELECT @msg = N'Version ' + @name + N' can not be deleted, as it is in use.';
    RAISERROR (@msg, 16, -1);
    RETURN @QO_MVV_VERSION_IN_USE;
  END;
  {make_lock_holder}
  EXECUTE @ret_val = {db}.{owner}.VYR_object_lock_def_insert @conn_id, @version_id, 1, 999, 'Y', 'E';
  IF @ret_val = -49
    SET @ret_val = @QO_LOCK_CONFLICT;
  IF @ret_val <> 0
  BEGIN
    {release_lock_holder}
    SELECT @msg = N'Unable to delete version ' + @name + N' which may be currently referenced by other object';
    RAISERROR (@msg, 16, -1);
    RETURN @ret_val;
  END;
  EXECUTE {db}.{owner}.VYR_versions_def_delete @parsed_owner, @parsed_name;
  EXECUTE {db}.{owner}.VYR_object_lock_def_delete @conn_id, @version_id, 1, 999, 'Y';
  {release_lock_holder}
  RETURN 0
