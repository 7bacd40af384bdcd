#include "options/ParseProblem.h"

#include <regex>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/Translation.h"

namespace kadrel {

namespace {

// The English text CLI11 gives one kind of error and the catalogue's text of the same, whose
// placeholders take the pattern's groups in order.
struct Wording {
  const char* pattern;
  const char* text;
};

// CLI11 builds these from fixed English words around the option names and values.
constexpr Wording kRequired[] = {{"A subcommand is required", trMark("A subcommand is required")},
                                 {"(.+) is required", trMark("{1} is required")}};
constexpr Wording kRequires[] = {{"(.+) requires (.+)", trMark("{1} requires {2}")}};
constexpr Wording kExcludes[] = {{"(.+) excludes (.+)", trMark("{1} excludes {2}")}};
constexpr Wording kValidation[] = {{"(.+): Value (.*) not in range (.+) to (.+)",
                                    trMark("{1}: Value {2} not in range {3} to {4}")}};
constexpr Wording kConversion[] = {
    {"Could not convert: (.+) = (.*)", trMark("Could not convert: {1} = {2}")},
    {"The value (.*) is not an allowed value for (.+)",
     trMark("The value {1} is not an allowed value for {2}")}};

std::string reworded(const std::string& message, std::span<const Wording> wordings) {
  for (const Wording& wording : wordings) {
    std::smatch match;
    if (!std::regex_match(message, match, std::regex(wording.pattern))) continue;
    std::vector<std::string> groups;
    for (std::size_t k = 1; k < match.size(); ++k) groups.push_back(match[k].str());
    std::vector<std::string_view> values(groups.begin(), groups.end());
    // fillIn takes up to nine values; no wording has more than four.
    values.resize(4);
    return fillIn(tr(wording.text), {values[0], values[1], values[2], values[3]});
  }
  return message;
}

// "--out: 1 required OUTPUT missing", with the count choosing the plural form.
std::string missingValues(const std::string& message) {
  std::smatch match;
  if (!std::regex_match(message, match, std::regex("(.+): ([0-9]+) required (.+) missing"))) {
    return message;
  }
  const unsigned long count = std::stoul(match[2].str());
  return fillIn(trPlural("{1}: {2} required {3} missing", "{1}: {2} required {3} missing", count),
                {match[1].str(), match[2].str(), match[3].str()});
}

// "The following arguments were not expected: a b", counting the words CLI11 joined.
std::string unexpected(const std::string& message) {
  constexpr std::string_view one = "The following argument was not expected: ";
  constexpr std::string_view many = "The following arguments were not expected: ";
  const bool single = message.starts_with(one);
  if (!single && !message.starts_with(many)) return message;
  const std::string words = message.substr(single ? one.size() : many.size());
  unsigned long count = 0;
  std::istringstream in(words);
  for (std::string word; in >> word;) ++count;
  return fillIn(trPlural("The following argument was not expected: {1}",
                         "The following arguments were not expected: {1}", single ? 1 : count),
                {words});
}

}  // namespace

std::string parseProblem(const CLI::ParseError& error) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return unexpected(message);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return missingValues(message);
  if (dynamic_cast<const CLI::RequiredError*>(&error)) return reworded(message, kRequired);
  if (dynamic_cast<const CLI::RequiresError*>(&error)) return reworded(message, kRequires);
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) return reworded(message, kExcludes);
  if (dynamic_cast<const CLI::ValidationError*>(&error)) return reworded(message, kValidation);
  if (dynamic_cast<const CLI::ConversionError*>(&error)) return reworded(message, kConversion);
  return message;
}

}  // namespace kadrel
