-- The last step of a trim: the lineage names it marked negative get their sign back.
-- Into the base state only committed marks are touched (READCOMMITTED), not those of
-- another connection's unfinished trim.
CREATE PROCEDURE {owner}.VYR_state_def_trim_states
  @highStateIdVal BIGINT, @lowStateIdVal BIGINT
AS
  SET NOCOUNT ON;
  IF @lowStateIdVal = 0
    UPDATE {db}.{owner}.VYR_states WITH (READCOMMITTED) SET lineage_name = -lineage_name
      WHERE lineage_name < 0 AND parent_state_id = 0
  ELSE
    UPDATE {db}.{owner}.VYR_states SET lineage_name = -lineage_name WHERE state_id = @highStateIdVal
