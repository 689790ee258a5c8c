#include "update/https_client.h"

#include <curl/curl.h>

void https_global_init() { curl_global_init(CURL_GLOBAL_DEFAULT); }
