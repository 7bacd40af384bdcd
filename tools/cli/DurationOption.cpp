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
              refuseUse(fillIn(tr("{1} needs {2}, not '{3}': {4}"),
                               {name, tr(kDurationExamples), text, seconds.error()}));
            }
            if (*seconds < lowestSeconds || *seconds > highestSeconds) {
              refuseUse(fillIn(tr("{1} needs {2} to {3}, not '{4}'"),
                               {name, durationText(static_cast<double>(lowestSeconds)),
                                durationText(static_cast<double>(highestSeconds)), text}));
            }
            take(*seconds);
          },
          description)
      ->type_name("TIME");
}

}  // namespace kadrel::cli
