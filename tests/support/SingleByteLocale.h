#pragma once

#include <memory>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel {

// Puts the process under a single-byte locale such as "de_DE.ISO-8859-1" (the language and
// territory, a dot, the character set) until the object goes, when the locale before comes back.
// The locale is built for the test by localedef in a temporary folder, from the sources of
// Debian's locales package, so it needs neither root nor a generated system locale. Make it
// before the test starts threads; one made while another is in effect must go first.
class SingleByteLocale {
 public:
  explicit SingleByteLocale(const std::string& name);
  ~SingleByteLocale();
  SingleByteLocale(const SingleByteLocale&) = delete;
  SingleByteLocale& operator=(const SingleByteLocale&) = delete;

  // Why the locale is not in effect; empty when it is.
  const std::string& problem() const { return problem_; }

 private:
  std::string previous_;
  TempDir folder_;
  std::unique_ptr<ScopedEnvironment> localePath_;
  std::string problem_;
};

}  // namespace kadrel
