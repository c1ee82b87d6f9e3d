-- Returns the new index's id.
CREATE PROCEDURE {owner}.VYR_xml_indexes_def_insert
  @ownerVal NVARCHAR(32), @indexNameVal NVARCHAR(32), @indexTypeVal INTEGER, @descriptionVal NVARCHAR(64)
AS
  SET NOCOUNT ON;
  BEGIN
    DECLARE @index_id INTEGER;
    INSERT INTO {db}.{owner}.VYR_xml_indexes (index_name, owner, index_type, description)
      VALUES (@indexNameVal, @ownerVal, @indexTypeVal, @descriptionVal);
    SET @index_id = @@IDENTITY;
    RETURN @index_id;
  END
