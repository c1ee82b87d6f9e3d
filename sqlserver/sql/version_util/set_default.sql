-- Puts the session back on the DEFAULT version, unless it has an edit session open on a
-- version and state that still exist.
CREATE PROCEDURE {owner}.set_default
AS
  SET NOCOUNT ON;
  DECLARE @g_state BIGINT, @g_protected CHAR(1), @g_is_default CHAR(1), @g_version INTEGER, @versions INTEGER,
    @states INTEGER, @msg NVARCHAR(256);
  EXECUTE {db}.{owner}.VYR_get_globals @g_state OUTPUT, @g_protected OUTPUT, @g_is_default OUTPUT, @g_version OUTPUT;
  IF @g_version <> -1
  BEGIN
    SELECT @versions = COUNT(*) FROM {db}.{owner}.VYR_versions WHERE version_id = @g_version;
    SELECT @states = COUNT(*) FROM {db}.{owner}.VYR_states WHERE state_id = @g_state;
    IF @versions > 0 AND @states > 0
    BEGIN
      SELECT @msg = N'Cannot set default with an open transaction to another version.';
      RAISERROR (@msg, 16, -1);
      RETURN;
    END;
  END;
  SET CONTEXT_INFO 0x0
