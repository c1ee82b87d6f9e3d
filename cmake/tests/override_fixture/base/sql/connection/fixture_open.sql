SELECT 'base open'
