-- Refuses (-1, an error raised) an edit of an archiving table's view in the DEFAULT
-- version.
CREATE PROCEDURE {owner}.VYR_current_version_not_default
  @current_state BIGINT
AS
  SET NOCOUNT ON;
  DECLARE @defaults INTEGER, @msg NVARCHAR(256);
  SELECT @defaults = COUNT(*) FROM {db}.{owner}.VYR_versions
    WHERE name = 'DEFAULT' AND owner = N'{owner}' AND state_id = @current_state;
  IF @defaults = 1
  BEGIN
    SELECT @msg = N'You may not update this view on an ' + N'archiving table in the DEFAULT version.';
    RAISERROR (@msg, 16, -1);
    RETURN -1;
  END;
  RETURN 0
