# The targets, one line each: name, source, what it links.
