SELECT 'base read'
