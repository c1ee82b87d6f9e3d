-- The table's metadata rows (object type 1) follow the new name; rows of other object
-- types keep theirs. On SQL Server 7 {column_rows} renames the registered columns' table.
CREATE PROCEDURE {owner}.VYR_registry_def_change_table_name
  @tabNameVal SYSNAME, @regIdVal INTEGER
AS
  SET NOCOUNT ON;
  {column_rows}
  UPDATE m SET m.object_name = @tabNameVal FROM {db}.{owner}.VYR_metadata m, {db}.{owner}.VYR_table_registry r
    WHERE r.registration_id = @regIdVal AND m.object_type = 1 AND m.object_database = r.database_name
      AND m.object_name = r.table_name AND m.object_owner = r.owner;
  UPDATE {db}.{owner}.VYR_table_registry SET table_name = @tabNameVal WHERE registration_id = @regIdVal
