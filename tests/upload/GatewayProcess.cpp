#include "GatewayProcess.h"

#include <signal.h>

#include "ChildProcess.h"

namespace kadrel {

GatewayProcess::GatewayProcess(const std::filesystem::path& data, const std::string& database,
                               const std::string& store, const std::filesystem::path& log) {
  const int port = testing::freePort();
  std::vector<std::string> arguments = {std::string(KADREL_BINARY_DIR) + "/tools/kadrel-gateway",
                                        "--listen",
                                        "127.0.0.1:" + std::to_string(port),
                                        "--data",
                                        data.string(),
                                        "--database",
                                        database};
  if (!store.empty()) arguments.insert(arguments.end(), {"--store", store});
  process_ = testing::spawnLogged(arguments, log.string());
  if (process_ > 0 && testing::waitForListening(port, std::chrono::seconds(20))) port_ = port;
}

GatewayProcess::~GatewayProcess() {
  end(SIGTERM);
}

void GatewayProcess::kill() {
  end(SIGKILL);
}

void GatewayProcess::end(int signal) {
  if (process_ <= 0) return;
  testing::endProcess(process_, signal);
  process_ = -1;
}

}  // namespace kadrel
