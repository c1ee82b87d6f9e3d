-- The tables and views the caller may read, without the engine's and the data model's
-- own tables.
CREATE PROCEDURE {owner}.get_filtered_table_names
AS
  SET NOCOUNT ON;
  SELECT SCHEMA_NAME(schema_id) + '.' + name FROM sys.objects WHERE type IN ('U', 'V') AND HAS_PERMS_BY_NAME(QUOTENAME(SCHEMA_NAME(schema_id)) + '.' + QUOTENAME(name), 'OBJECT', 'SELECT') = 1 AND name NOT LIKE 'KWX[_]%' AND name NOT LIKE 'f[1-9]%' AND name NOT LIKE 's[1-9]%' AND name NOT LIKE 'a[1-9]%' AND name NOT LIKE 'd[1-9]%' AND name NOT LIKE 'i[1-9]%' AND name NOT LIKE 'vyr[_]%' AND name NOT LIKE '%[_]H' AND name NOT LIKE 'ST[_]%' AND name <> 'dbtune'
