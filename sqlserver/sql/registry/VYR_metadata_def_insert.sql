-- The object name takes the column's 160 units: a shorter parameter would cut longer
-- table names without a word.
CREATE PROCEDURE {owner}.VYR_metadata_def_insert
  @record_idVal INTEGER, @object_nameVal NVARCHAR(160), @object_databaseVal NVARCHAR(32),
  @object_ownerVal NVARCHAR(32), @object_typeVal INTEGER, @class_nameVal NVARCHAR(32), @propertyVal NVARCHAR(32),
  @prop_valueVal NVARCHAR(255), @descriptionVal NVARCHAR(64), @creation_dateVal DATETIME
AS
  SET NOCOUNT ON;
  INSERT INTO {db}.{owner}.VYR_metadata (record_id, object_name, object_database, object_owner, object_type,
      class_name, property, prop_value, description, creation_date)
    VALUES (@record_idVal, @object_nameVal, @object_databaseVal, @object_ownerVal, @object_typeVal, @class_nameVal,
      @propertyVal, @prop_valueVal, @descriptionVal, @creation_dateVal)
