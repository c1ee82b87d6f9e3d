-- Marks a multiversioned table changed in a state; the caller takes a duplicate (2627)
-- as done.
CREATE PROCEDURE {owner}.VYR_mvmodified_table_insert
  @registration_idVal INTEGER, @state_idVal BIGINT
AS
  SET NOCOUNT ON;
  BEGIN TRAN mvmodified_insert;
  INSERT INTO {db}.{owner}.VYR_mvtables_modified (registration_id, state_id) VALUES (@registration_idVal, @state_idVal);
  COMMIT TRAN mvmodified_insert
