-- The owner of a locator never changes.
CREATE PROCEDURE {owner}.VYR_locator_def_update
  @locator_idVal INTEGER, @categoryVal NVARCHAR(32), @typeVal INTEGER, @descriptionVal NVARCHAR(64),
  @nameVal NVARCHAR(32)
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_locators SET name = @nameVal, category = @categoryVal, type = @typeVal,
      description = @descriptionVal
    WHERE locator_id = @locator_idVal
