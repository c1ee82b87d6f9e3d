DECLARE
  l_table   text;
  l_reg_id  integer;
  l_class   text;
  l_uuid    text;
  l_type    text;
  l_def     text;
  l_subtype integer;
  l_found   integer;
  l_member  text;
  -- Relationship types that tie a class to a controller dataset: topology, geometric
  -- network, network dataset, terrain, parcel fabric and schematic dataset.
  l_controllers text[] := ARRAY['{583A5BAA-3551-41AE-8AA8-1185719F3889}', '{DC739A70-9B71-41E8-868C-008CF46F16D7}',
                                '{55D2F4DC-CB17-4E32-A8C7-47591E8C71DE}', '{B32B8563-0B96-4D32-92C4-086423AE9962}',
                                '{D088B110-190B-4229-BDF7-89FDDD14D1EA}', '{725BADAB-3452-491B-A795-55F32D67229C}'];
  l_kinds text := 'topology, geometric network, network dataset, terrain, parcel fabric or schematic dataset';
  l_memberships text[] := ARRAY['TopologyMembership', 'NetworkMembership', 'NetworkDatasetMembership',
                                'TerrainMembership', 'ParcelFabricMembership'];
BEGIN
{{CLASS_LOOKUP}}
  SELECT i.uuid, i.type, i.definition, i.datasetsubtype1 INTO l_uuid, l_type, l_def, l_subtype
    FROM vyr.kwx_items i WHERE i.physicalname = l_class;
  IF NOT FOUND THEN
    IF l_reg_id IS NOT NULL THEN
      RETURN 'TRUE';
    END IF;
    RAISE NOTICE 'Class % not registered to the Kwexstore.', l_class;
    RETURN 'NOT REGISTERED';
  END IF;
  IF l_subtype IS NULL OR l_subtype <> 1 THEN
    RAISE NOTICE 'DatasetSubtype is not simple.';
    RETURN 'FALSE';
  END IF;
  -- The whole definition is searched: an element late in a long text still counts.
  IF strpos(l_def, '<FeatureType>') > 0 AND
     UPPER(COALESCE(substring(l_def FROM '<FeatureType>(.*?)</FeatureType>'), '')) <> 'TULOFTSIMPLE' THEN
    RAISE NOTICE 'TULOFtSimple is not Simple';
    RETURN 'FALSE';
  END IF;
  SELECT count(*) INTO l_found FROM vyr.kwx_itemtypes t
   WHERE t.uuid = l_type AND t.name IN ('Feature Class', 'Feature Dataset', 'Table');
  IF l_found = 0 THEN
    RAISE NOTICE 'Not a FC, FD or Table - KWX_ItemTypes';
    RETURN 'FALSE';
  END IF;
  -- Through a container: a controller held by the container that controls this class.
  SELECT count(*) INTO l_found
    FROM vyr.kwx_itemrelationships r1
    JOIN vyr.kwx_items o ON o.uuid = r1.originid AND o.physicalname IS NOT NULL
    JOIN vyr.kwx_itemrelationships r2 ON r2.originid = o.uuid
    JOIN vyr.kwx_itemrelationships r3 ON r3.originid = r2.destid AND r3.destid = r1.destid
                                     AND r3.type = ANY (l_controllers)
   WHERE r1.destid = l_uuid;
  IF l_found > 0 THEN
    RAISE NOTICE 'Object takes part in a controller dataset (%).', l_kinds;
    RETURN 'FALSE';
  END IF;
  SELECT count(*) INTO l_found
    FROM vyr.kwx_itemrelationships r1
    JOIN vyr.kwx_itemrelationships r2 ON r2.originid = r1.destid AND r2.type = ANY (l_controllers)
   WHERE r1.originid = l_uuid;
  IF l_found > 0 THEN
    RAISE NOTICE 'Dataset has dependent classes that take part in a controller dataset (%).', l_kinds;
    RETURN 'FALSE';
  END IF;
  SELECT count(*) INTO l_found
    FROM vyr.kwx_itemrelationships r1
    JOIN vyr.kwx_itemrelationships r2 ON r2.destid = r1.destid AND r2.type = ANY (l_controllers)
   WHERE r1.originid = l_uuid;
  IF l_found > 0 THEN
    RAISE NOTICE 'Object is not part of a dataset but takes part in a controller dataset (%).', l_kinds;
    RETURN 'FALSE';
  END IF;
  IF strpos(l_def, '<ControllerMemberships>') > 0 OR strpos(l_def, '<ControllerMemberships ') > 0 THEN
    FOREACH l_member IN ARRAY l_memberships LOOP
      IF strpos(l_def, '<' || l_member || '>') > 0 OR strpos(l_def, '<' || l_member || ' ') > 0 THEN
        RAISE NOTICE 'Class has a controller membership: %.', l_member;
        RETURN 'FALSE';
      END IF;
    END LOOP;
  END IF;
  IF UPPER(COALESCE(substring(l_def FROM '<EditorTrackingEnabled>(.*?)</EditorTrackingEnabled>'), '')) = 'TRUE' THEN
    RETURN 'FALSE';
  END IF;
  IF substring(l_def FROM '<EXTCLSID>(.*?)</EXTCLSID>') IS NOT NULL THEN
    RETURN 'FALSE';
  END IF;
  RETURN 'TRUE';
END;
