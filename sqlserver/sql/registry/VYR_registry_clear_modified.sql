CREATE PROCEDURE {owner}.VYR_registry_clear_modified
  @regIdVal INTEGER
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_mvtables_modified WHERE registration_id = @regIdVal
