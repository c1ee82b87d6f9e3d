-- Azure SQL Database only: the caller's rights on an object.
CREATE FUNCTION {owner}.VYR_get_permissions (@name NVARCHAR(128))
RETURNS TABLE
AS
RETURN (SELECT HAS_PERMS_BY_NAME(@name, 'OBJECT', 'SELECT') AS sel, HAS_PERMS_BY_NAME(@name, 'OBJECT', 'INSERT') AS isrt,
  HAS_PERMS_BY_NAME(@name, 'OBJECT', 'UPDATE') AS upd, HAS_PERMS_BY_NAME(@name, 'OBJECT', 'DELETE') AS del)
