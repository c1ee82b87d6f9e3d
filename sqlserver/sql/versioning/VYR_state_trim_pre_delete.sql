-- The first step of a trim. Into the base state (low 0): the high state's children and
-- versions move under state 0, their lineage names marked negative against the parent
-- and lineage key, and the high state goes. Otherwise the high state takes the low
-- state's parent, its lineage name marked negative.
CREATE PROCEDURE {owner}.VYR_state_trim_pre_delete
  @highStateIdVal BIGINT, @lowStateIdVal BIGINT
AS
  SET NOCOUNT ON;
  DECLARE @baseRows INTEGER;
  IF @lowStateIdVal = 0
  BEGIN
    DELETE FROM {db}.{owner}.VYR_mvtables_modified WHERE state_id = @highStateIdVal;
    DELETE FROM {db}.{owner}.VYR_state_lineages WHERE lineage_id = @highStateIdVal;
    SELECT @baseRows = COUNT(*) FROM {db}.{owner}.VYR_state_lineages WHERE lineage_name = 0 AND lineage_id = 0;
    IF @baseRows = 0
      INSERT INTO {db}.{owner}.VYR_state_lineages (lineage_name, lineage_id) VALUES (0, 0);
    UPDATE {db}.{owner}.VYR_states SET parent_state_id = 0, owner = N'{owner}',
      closing_time = ISNULL(closing_time, GETDATE()), lineage_name = 0 WHERE state_id = 0;
    UPDATE {db}.{owner}.VYR_states SET lineage_name = -lineage_name WHERE parent_state_id = @highStateIdVal;
    UPDATE {db}.{owner}.VYR_states SET parent_state_id = 0 WHERE parent_state_id = @highStateIdVal;
    UPDATE {db}.{owner}.VYR_versions SET state_id = 0 WHERE state_id = @highStateIdVal;
    DELETE FROM {db}.{owner}.VYR_states WHERE state_id = @highStateIdVal;
  END
  ELSE
    UPDATE {db}.{owner}.VYR_states SET parent_state_id = (SELECT parent_state_id FROM {db}.{owner}.VYR_states
      WHERE state_id = @lowStateIdVal), lineage_name = -lineage_name WHERE state_id = @highStateIdVal
