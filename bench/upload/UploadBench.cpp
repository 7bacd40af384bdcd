// Uploads videos to a running gateway as the app does (a login, pieces, closing request,
// publishing call) and prints, for each, the published id; then the wall time and this process's
// peak memory. Several files go up at once, each with its own connection.
//   upload_bench SERVER USER PIECE_BYTES FILE...      (the password on standard input)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/RealtimeLoop.h"
#include "platform/curl/CurlHttpClient.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

int main(int argc, char** argv) {
  using namespace kadrel;
  if (argc < 5) {
    std::cerr << "usage: upload_bench SERVER USER PIECE_BYTES FILE... (password on stdin)\n";
    return 2;
  }
  const std::string server = argv[1];
  const std::string user = argv[2];
  const auto pieceBytes = std::stoull(argv[3]);
  std::string password;
  std::getline(std::cin, password);

  RealtimeLoop loop;
  std::vector<std::unique_ptr<CurlHttpClient>> clients;
  std::vector<std::unique_ptr<YouTubeService>> logins;
  std::vector<std::unique_ptr<YouTubeUploader>> uploads;
  int open = argc - 4;
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 4; i < argc; ++i) {
    clients.push_back(std::make_unique<CurlHttpClient>(loop));
    uploads.push_back(std::make_unique<YouTubeUploader>(
        loop, *clients.back(),
        YouTubeUploader::Addresses{server + "upload/sendVideo.php", server + "upload/gateway.php"},
        user, password));
    const std::string file = argv[i];
    uploads.back()->addListener([&, file](const YouTubeEvent& event) {
      const auto& payload = event._userData;
      if (const auto* result = std::get_if<YouTubeEvent::YouTubeResult>(&payload)) {
        std::cout << file << " " << result->result.text() << "\n";
      } else if (const auto* fault = std::get_if<YouTubeEvent::YouTubeFault>(&payload)) {
        std::cerr << file << ": " << fault->fault.description << "\n";
        ++failures;
      } else if (const auto* failure = std::get_if<YouTubeEvent::IoError>(&payload)) {
        std::cerr << file << ": " << failure->reason << "\n";
        ++failures;
      } else {
        return;
      }
      if (--open == 0) loop.quit();
    });
    // An upload begins from a session that logged in, with the same client's cookies.
    logins.push_back(
        std::make_unique<YouTubeService>(loop, *clients.back(), server + "upload/gateway.php"));
    YouTubeUploader& upload = *uploads.back();
    logins.back()->checkLogin(
        user, password,
        [&upload, file, pieceBytes](const AmfValue&) {
          upload.loadVideo(file, "Bench", "A bench upload", "22", {"bench"}, pieceBytes);
        },
        [&, file](const RemotingFault& fault) {
          std::cerr << file << ": " << fault.description << "\n";
          ++failures;
          if (--open == 0) loop.quit();
        });
  }
  loop.run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("time %.3f s  peak memory %.1f MB\n", seconds, usage.ru_maxrss / 1024.0);
  return failures == 0 ? 0 : 1;
}
