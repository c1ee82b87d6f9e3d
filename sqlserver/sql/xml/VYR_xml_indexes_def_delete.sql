-- The index's tags go with it through the cascading key.
CREATE PROCEDURE {owner}.VYR_xml_indexes_def_delete
  @ownerVal NVARCHAR(32), @indexNameVal NVARCHAR(64)
AS
  SET NOCOUNT ON;
  BEGIN
    BEGIN TRAN xml_index_del;
    DELETE FROM {db}.{owner}.VYR_xml_indexes WHERE owner = @ownerVal AND index_name = @indexNameVal;
    COMMIT TRAN xml_index_del;
  END
