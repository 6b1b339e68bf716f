#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

#include "core/file_download.h"

namespace zul::linux_backend {

// libsoup (which WebKitGTK uses too) on the GTK main loop: no proxy, no redirect, no cookies;
// given up when nothing arrives for as long as the page itself waits.
class SoupFetcher final : public HttpFetcher {
 public:
  SoupFetcher();
  SoupFetcher(const SoupFetcher&) = delete;
  SoupFetcher& operator=(const SoupFetcher&) = delete;
  ~SoupFetcher() override;

  void get(const std::string& url, const std::vector<HttpHeader>& headers, std::shared_ptr<FetchSink> sink) override;

 private:
  SoupSession* session_ = nullptr;
};

}  // namespace zul::linux_backend
