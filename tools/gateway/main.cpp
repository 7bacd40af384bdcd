// kadrel-gateway: the reference upload gateway.
//   kadrel-gateway --listen 127.0.0.1:8090 --data DIR [--database postgresql://…]
//                  [--store s3://BUCKET?endpoint=…] [--cert C --key K] [--max-upload BYTES]
//   kadrel-gateway add-user NAME --data DIR [--database postgresql://…] [--replace]
//   (the account's password on standard input; the database's in PGPASSWORD or ~/.pgpass; the
//   store's keys in AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY or AWS_SHARED_CREDENTIALS_FILE)
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "Gateway.h"
#include "options/CliCompletion.h"
#include "options/HelpFormatter.h"
#include "options/ParseProblem.h"
#include "options/TerminalWidth.h"
#include "platform/ObjectStore.h"
#include "platform/Translation.h"
#include "platform/Version.h"

namespace {

using namespace kadrel;

// One line of standard input, without echo when it is a terminal.
std::string readPassword() {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << tr("Password:") << " " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// Whether the user agrees to replace the password of an existing account.
bool replaceAgreed(const std::string& name, bool replace) {
  if (replace) return true;
  if (!isatty(STDIN_FILENO)) {
    std::cerr << "kadrel-gateway: "
              << fillIn(tr("The account {1} exists; give --replace to give it a new password"),
                        {name})
              << "\n";
    return false;
  }
  std::cerr << "kadrel-gateway: "
            << fillIn(tr("The account {1} exists. Replace its password? [y/N]"), {name}) << " "
            << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

int addUser(const std::string& name, const std::filesystem::path& data, const std::string& database,
            bool replace) {
  const auto records = GatewayRecords::open(database, data);
  if (!records) {
    std::cerr << "kadrel-gateway: " << records.error() << "\n";
    return 1;
  }
  GatewayAccounts accounts(**records);
  if (accounts.exists(name) && !replaceAgreed(name, replace)) return 1;
  if (Status added = accounts.add(name, readPassword()); !added) {
    std::cerr << "kadrel-gateway: " << added.error() << "\n";
    return 1;
  }
  std::cout << fillIn(tr("Account {1} added to {2}"),
                      {name,
                       database.empty() ? (data / "gateway.sqlite").string() : tr("the database")})
            << "\n";
  return 0;
}

// Why a database address cannot be given on the command line, or empty: a password in it would
// show in every process listing.
std::string databaseProblem(const std::string& database) {
  const std::size_t start = database.find("://");
  const std::size_t end = database.find_first_of("/?", start == std::string::npos ? 0 : start + 3);
  const std::string authority =
      start == std::string::npos ? "" : database.substr(start + 3, end - start - 3);
  const std::size_t at = authority.rfind('@');
  const bool inAuthority =
      at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos;
  if (inAuthority || database.find("password=") != std::string::npos) {
    return "--database takes no password; give it in PGPASSWORD or ~/.pgpass";
  }
  return {};
}

int serve(const std::string& listen, Gateway::Options options) {
  const auto colon = listen.rfind(':');
  int port = -1;
  if (colon != std::string::npos) {
    try {
      port = std::stoi(listen.substr(colon + 1));
    } catch (const std::exception&) {
    }
  }
  if (port < 0 || port > 65535) {
    std::cerr << "kadrel-gateway: " << tr("--listen takes HOST:PORT, such as 127.0.0.1:8090")
              << "\n";
    return 2;
  }
  std::string host = listen.substr(0, colon);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const bool https = !options.certificate.empty();
  static std::mutex logging;
  options.log = [](const std::string& line) {
    std::lock_guard lock(logging);
    std::cout << line << std::endl;
  };
  // Ctrl+C and TERM are waited for on a thread of their own, which stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Every connection and open upload takes a descriptor.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  auto opened = Gateway::open(std::move(options));
  if (!opened) {
    std::cerr << "kadrel-gateway: " << opened.error() << "\n";
    return 1;
  }
  Gateway& gateway = **opened;
  const Result<int> bound = gateway.bind(host, port);
  if (!bound) {
    std::cerr << "kadrel-gateway: " << bound.error() << "\n";
    return 1;
  }
  // The address to give the app as uploadServer and watchPage.
  const std::string address = std::string(https ? "https" : "http") + "://" +
                              listen.substr(0, colon) + ":" + std::to_string(*bound) + "/";
  std::cout << fillIn(tr("Serving on {1}"), {address}) << std::endl;
  std::thread waiter([&gateway, stopSignals] {
    int received = 0;
    sigwait(&stopSignals, &received);
    gateway.stop();
  });
  gateway.serve();
  // serve() can also end by itself (a failed listen); the waiter is then woken by hand.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}

// Why the data folder cannot hold the accounts, the staging area and the videos, or empty.
std::string dataProblem(const std::filesystem::path& data) {
  std::error_code error;
  std::filesystem::create_directories(data, error);
  if (error) {
    return fillIn(tr("The data folder {1} cannot be made: {2}"), {data.string(), error.message()});
  }
  if (access(data.c_str(), W_OK | X_OK) != 0) {
    return fillIn(tr("The data folder {1} cannot be written to"), {data.string()});
  }
  return {};
}

// Each piece is held in a buffer of up to a few megabytes freed when its request ends. Kept in
// the heap, neither mapped per piece nor handed back to the system at every free, a piece costs
// no page faults and no flush of every CPU's address cache.
void keepPieceBuffersInTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  keepPieceBuffersInTheHeap();
  kadrel::startTranslation();
  CLI::App app{tr("The reference upload gateway of Kadrel"), "kadrel-gateway"};
  app.set_version_flag("--version", kadrel::versionText("kadrel-gateway"),
                       tr("Display program version information and exit"));
  kadrel::wrapHelp(app, kadrel::terminalWidth(STDOUT_FILENO));
  std::string listen = "127.0.0.1:8090";
  std::filesystem::path data;
  std::string database;
  std::string store;
  std::filesystem::path certificate;
  std::filesystem::path key;
  std::int64_t maxUpload = 2ll << 30;
  app.add_option("--listen", listen, tr("HOST:PORT to listen on"))
      ->type_name("HOST:PORT")
      ->capture_default_str();
  app.add_option("--data", data, tr("Folder of the accounts, the staging area and the videos"))
      ->type_name("DIR");
  app.add_option("--database", database,
                 tr("Records shared by many nodes: postgresql://HOST:PORT/DATABASE (default: "
                    "SQLite in the data folder)"))
      ->type_name("URL");
  app.add_option("--store", store,
                 tr("Video bytes shared by many nodes: s3://BUCKET[/PREFIX]?endpoint=URL (default: "
                    "the data folder); keys from AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY or "
                    "AWS_SHARED_CREDENTIALS_FILE"))
      ->type_name("URL");
  auto* cert =
      app.add_option("--cert", certificate, tr("Certificate (PEM) for https"))->type_name("FILE");
  auto* keyOption =
      app.add_option("--key", key, tr("Private key (PEM) for https"))->type_name("FILE");
  cert->needs(keyOption);
  keyOption->needs(cert);
  app.add_option("--max-upload", maxUpload, tr("Largest upload in bytes"))
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  std::string user;
  bool replace = false;
  CLI::App* addUserCommand = app.add_subcommand(
      "add-user", tr("Add an account; the password is read from standard input"));
  addUserCommand->add_option("NAME", user, tr("Account name"))->required();
  addUserCommand->add_option("--data", data, tr("Data folder"))->type_name("DIR");
  addUserCommand->add_option("--database", database, tr("The gateway's records: postgresql://…"))
      ->type_name("URL");
  addUserCommand->add_flag("--replace", replace, tr("Replace the password of an existing account"));
  const CLI::App* completionCommand = kadrel::addCompletionCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "kadrel-gateway: " << kadrel::parseProblem(error) << "\n";
    return 2;
  }
  if (completionCommand->parsed()) {
    std::cout << kadrel::bashCompletion(app);
    return 0;
  }
  if (data.empty()) {
    std::cerr << "kadrel-gateway: " << tr("--data DIR is needed") << "\n";
    return 2;
  }
  if (const std::string problem = dataProblem(data); !problem.empty()) {
    std::cerr << "kadrel-gateway: " << problem << "\n";
    return 2;
  }
  if (const std::string problem = databaseProblem(database); !problem.empty()) {
    std::cerr << "kadrel-gateway: " << problem << "\n";
    return 2;
  }
  if (addUserCommand->parsed()) return addUser(user, data, database, replace);
  if (const auto address = kadrel::ObjectStoreAddress::parse(store); !store.empty() && !address) {
    std::cerr << "kadrel-gateway: --store: " << address.error() << "\n";
    return 2;
  }
  Gateway::Options options;
  options.dataFolder = data;
  options.database = database;
  options.store = store;
  options.maxUploadBytes = static_cast<std::uint64_t>(maxUpload);
  options.certificate = certificate;
  options.key = key;
  return serve(listen, std::move(options));
}
