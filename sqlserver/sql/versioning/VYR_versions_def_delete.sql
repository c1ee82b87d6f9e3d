-- Deletes a version; the administrator's DEFAULT version is refused (-25) in any letter
-- case of owner and name.
CREATE PROCEDURE {owner}.VYR_versions_def_delete
  @ownerVal NVARCHAR(32), @nameVal NVARCHAR(64)
AS
  SET NOCOUNT ON;
  IF (UPPER(@ownerVal) = UPPER(N'{owner}') AND UPPER(@nameVal) = N'DEFAULT')
    RETURN -25;
  DELETE FROM {db}.{owner}.VYR_versions WHERE owner = @ownerVal AND name = @nameVal;
  RETURN 0
