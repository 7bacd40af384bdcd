#pragma once

#include <curl/curl.h>

#include <mutex>

namespace kadrel {

// libcurl's process-wide state, set up once before the first handle of any client.
inline void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace kadrel
