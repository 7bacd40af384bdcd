#include "Balancer.h"

#include <signal.h>

#include <fstream>

#include "ChildProcess.h"

namespace kadrel {

Balancer::Balancer(const std::vector<int>& ports) {
  const int port = testing::freePort();
  const std::filesystem::path config = dir_.path() / "haproxy.cfg";
  {
    std::ofstream out(config);
    // A request that cannot reach a node goes to another; one cut inside a node closes the
    // client's connection without an answer (an empty error page), so that the client sees the
    // failure rather than a status it does not read. Each request opens its own connection to a
    // node: one sent on an idle connection to a node that has just ended could not be sent
    // again (its body is larger than the balancer keeps), so it would fail where a fresh
    // connection is refused and goes to the other node.
    out << "global\n  maxconn 2000\n"
           "defaults\n  mode http\n  timeout connect 1s\n  timeout client 60s\n"
           "  timeout server 60s\n  option redispatch\n  retries 3\n  http-reuse never\n"
           "  errorfile 502 /dev/null\n  errorfile 503 /dev/null\n  errorfile 504 /dev/null\n"
           "frontend gateway\n  bind 127.0.0.1:"
        << port << "\n  default_backend nodes\nbackend nodes\n  balance roundrobin\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
      // A node busy for a moment under load stays in; one that ended is out within 300 ms.
      out << "  server node" << i << " 127.0.0.1:" << ports[i]
          << " check inter 100ms fall 3 rise 1\n";
    }
  }
  const std::string log = (dir_.path() / "haproxy.log").string();
  process_ = testing::spawnLogged({"haproxy", "-db", "-f", config.string()}, log);
  if (process_ < 0) {
    problem_ = "haproxy cannot be started (apt-get install haproxy)";
    return;
  }
  if (testing::waitForListening(port, std::chrono::seconds(10))) {
    port_ = port;
  } else {
    std::ifstream in(log);
    problem_ = "haproxy did not listen: " + std::string(std::istreambuf_iterator<char>(in), {});
  }
}

Balancer::~Balancer() {
  if (process_ > 0) testing::endProcess(process_, SIGTERM);
}

}  // namespace kadrel
