// importer library placeholder
