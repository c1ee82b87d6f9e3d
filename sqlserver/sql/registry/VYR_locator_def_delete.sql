CREATE PROCEDURE {owner}.VYR_locator_def_delete
  @id1 INTEGER
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_locators WHERE locator_id = @id1
