# Tests of the download loop, digest, archive and install pipeline.
