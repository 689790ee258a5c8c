#pragma once

// Initialises the HTTPS library once, before any worker thread exists.
void https_global_init();
