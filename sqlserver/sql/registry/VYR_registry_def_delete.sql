-- From SQL Server 2000 on the column registry follows the table registry through its
-- cascading key; on SQL Server 7 {column_rows} removes the registration's columns first.
CREATE PROCEDURE {owner}.VYR_registry_def_delete
  @regIdVal INTEGER
AS
  SET NOCOUNT ON;
  {column_rows}
  DELETE FROM {db}.{owner}.VYR_mvtables_modified WHERE registration_id = @regIdVal;
  DELETE FROM {db}.{owner}.VYR_table_registry WHERE registration_id = @regIdVal
