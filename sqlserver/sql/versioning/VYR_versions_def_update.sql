-- Sets the status and the description of a version.
CREATE PROCEDURE {owner}.VYR_versions_def_update
  @statusVal INTEGER, @descVal NVARCHAR(64), @nameVal NVARCHAR(64), @ownerVal NVARCHAR(32)
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_versions SET status = @statusVal, description = @descVal
    WHERE name = @nameVal AND owner = @ownerVal
