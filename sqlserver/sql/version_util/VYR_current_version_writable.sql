-- The state an edit through a view writes to; -1 (an error raised) when the version is
-- protected, or the state is missing, closed or another user's.
CREATE PROCEDURE {owner}.VYR_current_version_writable
  @current_state BIGINT OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @context VARCHAR(128), @first INTEGER, @second INTEGER, @status INTEGER, @protected CHAR(1),
    @state_owner NVARCHAR(32), @closing DATETIME, @user NVARCHAR(128), @is_dba INTEGER, @msg NVARCHAR(256);
  SELECT @second = 0;
  SELECT @context = CONVERT(VARCHAR(128), context_info) FROM master.dbo.sysprocesses
    WHERE spid = @@SPID AND CONVERT(VARCHAR(128), context_info) LIKE 'VYR%';
  IF @context IS NOT NULL
  BEGIN
    SELECT @first = CHARINDEX(',', @context);
    IF @first > 0
      SELECT @second = CHARINDEX(',', @context, @first + 1);
  END;
  IF @second = 0
  BEGIN
    SELECT @current_state = state_id, @status = status FROM {db}.{owner}.VYR_versions
      WHERE name = 'DEFAULT' AND owner = N'{owner}';
    SELECT @protected = {db}.{owner}.VYR_get_version_access(@status, N'{owner}');
  END
  ELSE
  BEGIN
    SELECT @protected = SUBSTRING(@context, @second + 1, 1);
    SELECT @current_state = CAST(SUBSTRING(@context, @first + 1, @second - @first - 1) AS BIGINT);
  END;
  IF @protected = '1'
  BEGIN
    SELECT @msg = N'Current version is protected, and you ' + N'are not the owner.';
    RAISERROR (@msg, 16, -1);
    RETURN -1;
  END;
  SELECT @state_owner = owner, @closing = closing_time FROM {db}.{owner}.VYR_states WHERE state_id = @current_state;
  IF @state_owner IS NULL
  BEGIN
    SELECT @msg = N'State ' + CAST(@current_state AS NVARCHAR(21)) + N' not found.';
    RAISERROR (@msg, 16, -1);
    RETURN -1;
  END;
  EXECUTE {db}.{owner}.VYR_get_current_user_name @user OUTPUT;
  SELECT @is_dba = {db}.{owner}.VYR_is_user_vyr_dba();
  IF @user <> @state_owner AND @is_dba = 0
  BEGIN
    SELECT @msg = N'Not owner of state ' + CAST(@current_state AS NVARCHAR(21)) + N'.';
    RAISERROR (@msg, 16, -1);
    RETURN -1;
  END;
  IF @closing IS NOT NULL
  BEGIN
    SELECT @msg = N'State ' + CAST(@current_state AS NVARCHAR(21)) + N' is closed.';
    RAISERROR (@msg, 16, -1);
    RETURN -1;
  END;
  RETURN 0
