BEGIN
  INSERT INTO {{SREF}} (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, srtext, object_flags,
      xycluster_tol, zcluster_tol, mcluster_tol)
  VALUES (i_srid, i_falsex, i_falsey, i_xyunits, i_falsez, i_zunits, i_falsem, i_munits, i_srtext,
      i_object_flags, i_xycluster_tol, i_zcluster_tol, i_mcluster_tol);
  RETURN 0;
END;
