-- The session user's access to a version of this status and owner: '0' full, '1' read
-- only (protected, another's), '2' none (private, another's); the administrator has
-- full access to every version.
CREATE FUNCTION {owner}.VYR_get_version_access (@status INTEGER, @version_owner NVARCHAR(128))
RETURNS CHAR(1)
AS
BEGIN
  DECLARE @user NVARCHAR(130), @is_dba INTEGER, @access_kind INTEGER, @access CHAR(1);
  SELECT @user = USER_NAME();
  IF PATINDEX(N'"%', @version_owner) > 0
    SELECT @user = N'"' + USER_NAME() + N'"';
  SELECT @is_dba = {db}.{owner}.VYR_is_user_vyr_dba();
  SELECT @access_kind = @status - FLOOR(@status / 4) * 4;
  SELECT @access = '0';
  IF @access_kind = 0 AND @is_dba = 0 AND @user <> @version_owner
    SELECT @access = '2';
  IF @access_kind = 2 AND @is_dba = 0 AND @user <> @version_owner
    SELECT @access = '1';
  RETURN @access;
END
