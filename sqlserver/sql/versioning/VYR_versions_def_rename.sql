-- Renames a version, its row count reported; the administrator's DEFAULT version keeps
-- its name (-25).
CREATE PROCEDURE {owner}.VYR_versions_def_rename
  @newNameVal NVARCHAR(64), @oldNameVal NVARCHAR(64), @ownerVal NVARCHAR(32)
AS
  IF (UPPER(@ownerVal) = UPPER(N'{owner}') AND UPPER(@oldNameVal) = N'DEFAULT')
    RETURN -25;
  SET NOCOUNT OFF;
  UPDATE {db}.{owner}.VYR_versions SET name = @newNameVal WHERE name = @oldNameVal AND owner = @ownerVal;
  RETURN 0
