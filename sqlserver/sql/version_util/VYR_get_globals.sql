-- Reads the session version context; without one (or with another application's) the
-- DEFAULT version's. A caller that passes @state_is_set learns whether a state was set.
CREATE PROCEDURE {owner}.VYR_get_globals
  @current_state BIGINT OUTPUT, @protected CHAR(1) OUTPUT, @is_default CHAR(1) OUTPUT,
  @edit_version_id INTEGER OUTPUT, @state_is_set INTEGER = -1 OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @context VARCHAR(128), @d INTEGER, @e INTEGER, @status INTEGER;
  SELECT @context = CONVERT(VARCHAR(128), context_info) FROM master.dbo.sysprocesses WHERE spid = @@SPID;
  IF @context IS NULL OR SUBSTRING(@context, 1, 3) <> 'VYR'
  BEGIN
    SELECT @current_state = state_id, @status = status FROM {db}.{owner}.VYR_versions
      WHERE name = 'DEFAULT' AND owner = N'{owner}';
    SELECT @protected = {db}.{owner}.VYR_get_version_access(@status, N'{owner}');
    SELECT @is_default = '1';
    SET @edit_version_id = -1;
    IF @state_is_set IS NULL OR @state_is_set <> -1
      SET @state_is_set = 0;
  END
  ELSE
  BEGIN
    SELECT @d = CHARINDEX(',', @context, 5);
    SELECT @current_state = CAST(SUBSTRING(@context, 5, @d - 5) AS BIGINT);
    SELECT @protected = SUBSTRING(@context, @d + 1, 1);
    SELECT @is_default = SUBSTRING(@context, @d + 3, 1);
    SELECT @e = CHARINDEX(';', @context, @d + 5);
    SELECT @edit_version_id = CAST(SUBSTRING(@context, @d + 5, @e - @d - 5) AS INTEGER);
    IF @state_is_set IS NULL OR @state_is_set <> -1
      SET @state_is_set = 1;
  END
