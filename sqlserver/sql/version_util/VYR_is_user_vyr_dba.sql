-- 1 for the administrator: the admin owner or a sysadmin (and, on a single-database
-- instance, a db_owner of it); else 0.
CREATE FUNCTION {owner}.VYR_is_user_vyr_dba ()
RETURNS INTEGER
AS
BEGIN
  DECLARE @is_dba INTEGER;
  SELECT @is_dba = 0;
  IF USER_NAME() = N'{owner}' OR IS_SRVROLEMEMBER('sysadmin') = 1{db_owner_rule}
    SELECT @is_dba = 1;
  RETURN @is_dba;
END
