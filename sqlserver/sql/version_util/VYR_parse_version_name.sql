-- Splits "owner.name" (a quoted owner may hold dots); a bare name belongs to the current
-- user. An empty part is 50171.
CREATE PROCEDURE {owner}.VYR_parse_version_name
  @version_name NVARCHAR(97), @parsed_name NVARCHAR(64) OUTPUT, @parsed_owner NVARCHAR(32) OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @p INTEGER, @user NVARCHAR(128), @msg NVARCHAR(256);
  SELECT @parsed_name = NULL;
  SELECT @parsed_owner = NULL;
  SELECT @p = PATINDEX(N'%".%', @version_name);
  IF @p > 0
  BEGIN
    SELECT @parsed_owner = SUBSTRING(@version_name, 1, @p);
    SELECT @parsed_name = SUBSTRING(@version_name, @p + 2, 64);
  END
  ELSE
  BEGIN
    SELECT @p = CHARINDEX(N'.', @version_name);
    IF @p > 0
    BEGIN
      SELECT @parsed_owner = SUBSTRING(@version_name, 1, @p - 1);
      SELECT @parsed_name = SUBSTRING(@version_name, @p + 1, 64);
    END
    ELSE
    BEGIN
      SELECT @parsed_name = SUBSTRING(@version_name, 1, 64);
      EXECUTE {db}.{owner}.VYR_get_current_user_name @user OUTPUT;
      SELECT @parsed_owner = @user;
    END;
  END;
  IF @parsed_name IS NULL OR @parsed_owner IS NULL OR RTRIM(@parsed_name) = N'' OR RTRIM(@parsed_owner) = N''
  BEGIN
    SELECT @msg = ISNULL(@version_name, N'(null)') + N' is not a valid version name.';
    RAISERROR (@msg, 16, -1);
    RETURN 50171;
  END;
  RETURN 0
