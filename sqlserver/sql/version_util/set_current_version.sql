-- Makes a version the session's current one (what multiversioned views show); an edit
-- session open on another version that still exists refuses the change.
CREATE PROCEDURE {owner}.set_current_version
  @version_name NVARCHAR(97)
AS
  SET NOCOUNT ON;
  DECLARE @ret_val INTEGER, @parsed_name NVARCHAR(64), @parsed_owner NVARCHAR(32), @state_id BIGINT,
    @status INTEGER, @version_id INTEGER, @protected CHAR(1), @is_default CHAR(1), @g_state BIGINT,
    @g_protected CHAR(1), @g_is_default CHAR(1), @g_version INTEGER, @versions INTEGER, @states INTEGER,
    @msg NVARCHAR(256);
  EXECUTE @ret_val = {db}.{owner}.VYR_parse_version_name @version_name, @parsed_name OUTPUT, @parsed_owner OUTPUT;
  IF @ret_val <> 0
    RETURN;
  SELECT @state_id = state_id, @status = status, @version_id = version_id FROM {db}.{owner}.VYR_versions
    WHERE name = @parsed_name AND owner = @parsed_owner;
  IF @version_id IS NULL
  BEGIN
    SELECT @msg = N'Version ' + @version_name + N' not found.';
    RAISERROR (@msg, 16, -1);
    RETURN;
  END;
  SELECT @protected = {db}.{owner}.VYR_get_version_access(@status, @parsed_owner);
  IF @protected = '2'
  BEGIN
    SELECT @msg = SUSER_SNAME() + N' is not the owner of version ' + @version_name + N'.';
    RAISERROR (@msg, 16, -1);
    RETURN;
  END;
  EXECUTE {db}.{owner}.VYR_get_globals @g_state OUTPUT, @g_protected OUTPUT, @g_is_default OUTPUT, @g_version OUTPUT;
  IF @g_version <> -1 AND @g_version <> @version_id
  BEGIN
    SELECT @versions = COUNT(*) FROM {db}.{owner}.VYR_versions WHERE version_id = @g_version;
    SELECT @states = COUNT(*) FROM {db}.{owner}.VYR_states WHERE state_id = @g_state;
    IF @versions > 0 AND @states > 0
    BEGIN
      SELECT @msg = N'Cannot set version with an open transaction to another version.';
      RAISERROR (@msg, 16, -1);
      RETURN;
    END;
    SET @g_version = -1;
  END;
  SELECT @is_default = '0';
  IF (UPPER(@parsed_name) = N'DEFAULT' AND UPPER(@parsed_owner) = UPPER(N'{owner}'))
    SELECT @is_default = '1';
  EXECUTE {db}.{owner}.VYR_set_globals @state_id, @protected, @is_default, @g_version
