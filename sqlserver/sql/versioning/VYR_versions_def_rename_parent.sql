-- Follows a rename into the child versions, their row count reported.
CREATE PROCEDURE {owner}.VYR_versions_def_rename_parent
  @newNameVal NVARCHAR(64), @oldNameVal NVARCHAR(64), @ownerVal NVARCHAR(32)
AS
  SET NOCOUNT OFF;
  UPDATE {db}.{owner}.VYR_versions SET parent_name = @newNameVal
    WHERE parent_name = @oldNameVal AND parent_owner = @ownerVal
