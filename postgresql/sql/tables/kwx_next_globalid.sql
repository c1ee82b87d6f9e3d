BEGIN
  RETURN CAST(vyr.retrieve_guid() AS TEXT);
END;
