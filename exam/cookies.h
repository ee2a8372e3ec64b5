// The browser's cookies as a download outside the browser needs them: kept as the engine adds
// and removes them, and the Cookie header a request for a URL carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/UrlDownLoad.h"

namespace quorvex {

struct TNwCookie {
  std::string Name, Value;
  // A leading dot: the domain and its subdomains; none: that host only.
  std::string Domain;
  std::string Path = "/";
  bool Secure = false;
};

// A cookie of the browser's in the jar's terms: no path is "/".
TNwCookie BrowserCookie(std::string name, std::string value, std::string domain, std::string path,
                        bool secure);

class TNwCookieJar {
 public:
  // Replaces a cookie of the same name, domain and path.
  void Add(TNwCookie cookie);
  void Remove(const TNwCookie& cookie);
  // "name=value; name2=value2" of the cookies that go with a request for `url` as libcurl reads
  // it, longer paths first; empty when none does. Only http and https carry cookies, secure
  // ones only https; a cookie whose name or value holds a control byte or ";", or whose name
  // holds "=", is never sent.
  std::string HeaderFor(const TNwRequestUrl& url) const;
  // The same for a URL read here; empty when TNwRequestUrl refuses it.
  std::string HeaderFor(std::string_view url) const;

 private:
  std::vector<TNwCookie> FCookies;
};

}  // namespace quorvex
