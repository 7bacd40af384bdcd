#include "cli/DurationOption.h"

#include "format/Duration.h"

namespace kadrel::cli {

CLI::Option* addDuration(CLI::App& options, const std::string& name, long long lowestSeconds,
                         long long highestSeconds, std::function<void(long long seconds)> take,
                         const std::string& description) {
  return options
      .add_option_function<std::string>(
          name,
          [=](const std::string& text) {
            const Result<long long> seconds = parseDurationSeconds(text);
            if (!seconds) {
              refuseUse(name + " needs " + kDurationExamples + ", not '" + text +
                        "': " + seconds.error());
            }
            if (*seconds < lowestSeconds || *seconds > highestSeconds) {
              refuseUse(name + " needs " + durationText(static_cast<double>(lowestSeconds)) +
                        " to " + durationText(static_cast<double>(highestSeconds)) + ", not '" +
                        text + "'");
            }
            take(*seconds);
          },
          description)
      ->type_name("TIME");
}

}  // namespace kadrel::cli
