// exporter library placeholder
