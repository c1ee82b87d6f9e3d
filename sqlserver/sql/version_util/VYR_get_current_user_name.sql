-- The session's user as the version tables keep it: in double quotes when the name
-- holds a delimiter, upper-cased on a case-insensitive database.
CREATE PROCEDURE {owner}.VYR_get_current_user_name
  @current_user NVARCHAR(128) OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @name NVARCHAR(130), @upper NVARCHAR(130);
  SELECT @name = USER_NAME();
  IF CHARINDEX(N'~', @name) > 0 OR CHARINDEX(N'.', @name) > 0 OR CHARINDEX(N'%', @name) > 0
    OR CHARINDEX(N'^', @name) > 0 OR CHARINDEX(N'(', @name) > 0 OR CHARINDEX(N')', @name) > 0
    OR CHARINDEX(N'-', @name) > 0 OR CHARINDEX(NCHAR(123), @name) > 0 OR CHARINDEX(NCHAR(125), @name) > 0
    OR CHARINDEX(N' ', @name) > 0 OR CHARINDEX(NCHAR(92), @name) > 0
    SELECT @name = N'"' + USER_NAME() + N'"';
  SELECT @upper = UPPER(@name);
  IF @upper = @name
    SELECT @name = @upper;
  SELECT @current_user = @name
