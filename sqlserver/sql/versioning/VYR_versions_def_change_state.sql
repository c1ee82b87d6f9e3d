-- Moves a version to a new state only while it still points at the old one; no row
-- changed tells the caller another connection moved or deleted it.
CREATE PROCEDURE {owner}.VYR_versions_def_change_state
  @newStateIdVal BIGINT, @nameVal NVARCHAR(64), @ownerVal NVARCHAR(32), @oldStateIdVal BIGINT
AS
  SET NOCOUNT OFF;
  UPDATE {db}.{owner}.VYR_versions SET state_id = @newStateIdVal
    WHERE name = @nameVal AND owner = @ownerVal AND state_id = @oldStateIdVal
