-- After a save to the base table: the marks of up to eight registrations (spare slots
-- -1) on the lineage's states above 0 up to the high state go.
CREATE PROCEDURE {owner}.VYR_mvmodified_table_del_base_save
  @high_state_idVal BIGINT, @lineage_nameVal BIGINT, @id1 INTEGER, @id2 INTEGER, @id3 INTEGER, @id4 INTEGER,
  @id5 INTEGER, @id6 INTEGER, @id7 INTEGER, @id8 INTEGER
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_mvtables_modified WHERE registration_id IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8)
    AND state_id > 0 AND state_id <= @high_state_idVal AND state_id IN (SELECT lineage_id
    FROM {db}.{owner}.VYR_state_lineages WHERE lineage_name = @lineage_nameVal)
