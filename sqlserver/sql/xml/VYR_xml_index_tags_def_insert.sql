-- Returns the new tag's id.
CREATE PROCEDURE {owner}.VYR_xml_index_tags_def_insert
  @index_id INTEGER, @tagNameVal NVARCHAR(1024), @dataTypeVal INTEGER, @tagAliasVal INTEGER,
  @descriptionVal NVARCHAR(64), @excluded INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    DECLARE @tag_id INTEGER;
    INSERT INTO {db}.{owner}.VYR_xml_index_tags (index_id, tag_name, data_type, tag_alias, description, is_excluded)
      VALUES (@index_id, @tagNameVal, @dataTypeVal, @tagAliasVal, @descriptionVal, @excluded);
    SET @tag_id = @@IDENTITY;
    RETURN @tag_id;
  END
